#pragma once

namespace kit::dup {

// Worker threads for the folder walk and the checksum stage on this machine.
unsigned WorkerThreads();

}  // namespace kit::dup

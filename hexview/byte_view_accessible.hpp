#pragma once

namespace kit::hexview {

// Makes screen readers meet every `ByteView` as a read-only text of the rows it shows; once
// per process is enough, more calls do nothing.
void InstallByteViewAccessible();

}  // namespace kit::hexview

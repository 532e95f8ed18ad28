#pragma once
#include <string>
#include <vector>

#include "dupfinder/rows/list_csv.hpp"
#include "dupfinder/session/finder_session.hpp"

namespace kit::dup {

// "Сохранить список...": the session's rows in list order as CSV (SaveListCsv),
// written to `path` on a worker thread under a temporary name first; `columns` as
// the window shows them. A failure is shown once the command has ended.
void SaveList(FinderSession& session, std::string path, std::vector<CsvColumn> columns);

}  // namespace kit::dup

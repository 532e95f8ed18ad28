/*
 * Writes the session's rows to a CSV file as work on a worker, and reports only a failure once
 * that work has ended.
 */
#include "dupfinder/session/list_save_command.hpp"

#include <numeric>
#include <utility>

namespace kit::dup {

void SaveList(FinderSession& session, std::string path, std::vector<CsvColumn> columns) {
  session.RunWorkCommand([path = std::move(path), columns = std::move(columns)](const CommandSteps& steps) {
    steps.Work(
        "Сохранение списка",
        [steps, path, columns] {
          // An identity order such as 0,1,2 for three rows writes the rows as they stand in the
          // list.
          std::vector<size_t> order(steps.Rows().size());
          std::iota(order.begin(), order.end(), size_t{0});
          SaveListCsv(path, steps.Rows(), order, columns);
        },
        [steps](std::exception_ptr error) {
          if (error) steps.Fail(error);
        });
  });
}

}  // namespace kit::dup

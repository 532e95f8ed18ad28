// Opening a file and painting its first page must cost the same whatever the file's
// size: only the rows on screen are ever read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hexview/byte_view.hpp"
#include "hexview/form1.hpp"

namespace {

namespace fs = std::filesystem;

// g_small and g_sparse are filled in main before any benchmark runs, and their addresses are the
// benchmark argument, so they must outlive RunSpecifiedBenchmarks.
fs::path g_small;
fs::path g_sparse;

// One window is built and shown outside the timed loop; each iteration reopens the same path with
// FormCreate and renders the paint box into one reused image, so the time is one open plus one
// first paint.
void OpenAndFirstPaint(benchmark::State& state, const fs::path* file) {
  kit::hexview::TForm1 form;
  form.show();
  QImage image(form.PaintBox1->size(), QImage::Format_RGB32);
  const std::string path = file->string();
  for (auto _ : state) {
    form.FormCreate(path);
    form.PaintBox1->render(&image);
    // Keeps the rendered pixels alive so the render is not dropped as unused.
    benchmark::DoNotOptimize(image.constBits());
  }
  // Checked after the loop: a file that failed to open would still paint quickly, so the run is
  // marked as an error instead of reported.
  if (!form.model().file_open()) state.SkipWithError("the file did not open");
}

// ftruncate sets the size without writing, so only the tail's block holds data; for 1 << 40 and
// the 11-byte "sparse tail", pwrite lands at 1099511627765. Any failure prints the path and exits
// with 1.
void WriteFile(const fs::path& path, off_t size, const std::string& tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, size) != 0 ||
      ::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())) < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  std::string pattern = (fs::temp_directory_path() / "hexview-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  g_small = dir / "small-1KiB.bin";
  g_sparse = dir / "sparse-1TiB.bin";
  WriteFile(g_small, 1024, "small tail");
  WriteFile(g_sparse, off_t{1} << 40, "sparse tail");

  benchmark::RegisterBenchmark("OpenAndFirstPaint/small_1KiB", OpenAndFirstPaint, &g_small)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("OpenAndFirstPaint/sparse_1TiB", OpenAndFirstPaint, &g_sparse)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(dir);
  return 0;
}

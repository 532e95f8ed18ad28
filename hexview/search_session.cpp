/*
 * Carries a search over the viewed file from request to result. Ask parses the request into a
 * shared ByteMatcher. FromView and Wrap build a SearchPass holding a duplicated descriptor, the
 * matcher and the file's current size. Run executes the pass on another thread. End, back on the
 * window's thread, turns its outcome into the window's next step and updates the view. A
 * generation counter, raised by each new pass and by Forget, makes End ignore any pass that is no
 * longer the current one.
 */
#include "hexview/search_session.hpp"

#include "hexview/fd_source.hpp"
#include "hexview/int_to_base_str.hpp"
#include "hexview/view_model.hpp"
#include "platform/error_text.hpp"
#include "platform/io_error.hpp"

namespace kit::hexview {
namespace {

std::string Quoted(const std::string& text) { return "«" + text + "»"; }

}  // namespace

void SearchPass::Run() {
  FdSource source(fd.get());
  outcome = SearchFile(source, size, *matcher, first, last, progress);
}

std::optional<std::string> SearchSession::Ask(const SearchRequest& request) {
  PatternParse parse = ParsePattern(request.text, request.kind, request.ignore_case);
  if (!parse.pattern) return parse.error;
  last_ = request;
  // A new matcher per request; passes already made keep the old one through their own shared_ptr.
  matcher_ = std::make_shared<ByteMatcher>(std::move(*parse.pattern));
  return std::nullopt;
}

std::unique_ptr<SearchPass> SearchSession::FromView() {
  const uint64_t start = model_.SearchStart();
  return MakePass(start, UINT64_MAX, start, false);
}

// Covers matches starting before wrap_start_, so the wrap pass ends where the first pass began.
std::unique_ptr<SearchPass> SearchSession::Wrap() { return MakePass(0, wrap_start_, wrap_start_, true); }

std::unique_ptr<SearchPass> SearchSession::MakePass(uint64_t first, uint64_t last, uint64_t start, bool wrapped) {
  auto pass = std::make_unique<SearchPass>();
  pass->fd.reset(model_.DuplicateFile());
  if (!pass->fd) return nullptr;
  // A file cut since the view last looked is searched as it is now, and the view says so.
  model_.CheckSize();
  // Each pass gets a new generation, so an earlier pass that ends later comes out of End as
  // kNothing.
  pass->generation = ++generation_;
  pass->matcher = matcher_;
  pass->size = model_.file_size();
  pass->first = first;
  pass->last = last;
  pass->start = start;
  pass->wrapped = wrapped;
  return pass;
}

SearchEnd SearchSession::End(const SearchPass& pass) {
  if (pass.generation != generation_) return {};
  const SearchOutcome& outcome = pass.outcome;
  switch (outcome.kind) {
    case SearchOutcome::kFound: model_.ShowMatch(outcome.offset, outcome.length); return {SearchEnd::kShowMatch, {}};
    case SearchOutcome::kNotFound:
      // A pass begun at offset 0 has already covered the whole file, so only a later start offers
      // the wrap.
      if (!pass.wrapped && pass.start > 0) {
        wrap_start_ = pass.start;
        return {SearchEnd::kAskWrap, Quoted(last_.text) + " не найдено до конца файла. Продолжить поиск с начала?"};
      }
      return {SearchEnd::kInform, Quoted(last_.text) + " не найдено."};
    case SearchOutcome::kCancelled: return {};
    case SearchOutcome::kReadError:
      return {SearchEnd::kFail, "Ошибка чтения по смещению " + Hex(outcome.offset) + " (" +
                                    IoErrorFromErrno(outcome.error).what() + "): поиск остановлен."};
    case SearchOutcome::kOutOfMemory: return {SearchEnd::kFail, ErrorBoxText("Out of memory")};
    case SearchOutcome::kShrunk:
      // The message tells of the shortening; the view only follows it.
      model_.NoteDataEnd(outcome.offset);
      // Takes the note NoteDataEnd left only to clear it, since the message below already reports
      // the cut.
      model_.TakeShortening();
      return {SearchEnd::kFail,
              "Файл стал короче во время поиска: поиск остановлен на смещении " + Hex(outcome.offset) + "."};
    case SearchOutcome::kEndsBeforeSize:
      model_.NoteDataEnd(outcome.offset);
      model_.TakeShortening();
      return {SearchEnd::kFail,
              "Данные файла кончились раньше его размера: поиск остановлен на смещении " + Hex(outcome.offset) + "."};
  }
  return {};
}

std::string SearchSession::ProgressText(const SearchPass& pass) const {
  // done is loaded atomically because the searching thread may still be advancing it.
  return "Поиск " + Quoted(last_.text) + ": " + Hex(pass.progress.done.load()) + " из " + Hex(pass.size);
}

}  // namespace kit::hexview

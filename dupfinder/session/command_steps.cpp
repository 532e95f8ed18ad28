/*
 * Forwards each step a command may take to its FinderSession, reaching the session's private
 * members as a friend. Work and Wait each raise the session's active count. The running job
 * therefore does not end, and queued jobs keep waiting, until the work's done or the Wait's resume
 * has called Release.
 */
#include "dupfinder/session/command_steps.hpp"

#include <utility>

#include "dupfinder/session/finder_session.hpp"

namespace kit::dup {

void CommandSteps::Work(const std::string& phase, std::function<void()> work,
                        std::function<void(std::exception_ptr)> done) const {
  session_->Work(phase, std::move(work), std::move(done));
}

void CommandSteps::Wait(const std::function<void(std::function<void()> resume)>& start) const {
  FinderSession* session = session_;
  ++session->active_;
  // Each call of resume runs Release once. If resume is never called, active_ stays above zero,
  // and the job and everything queued behind it never end.
  start([session] { session->Release(); });
}

void CommandSteps::ChangeChecks(const std::function<void(RowStore& rows)>& change) const {
  FinderSession& session = *session_;
  session.ChangeRows(RowsChange::kChecks, 0, [&] { change(session.store_); });
}

void CommandSteps::ChangeList(const std::function<void(RowStore& rows)>& change) const {
  FinderSession& session = *session_;
  // Marks the selected rows before the change and reselects them afterwards, so the selection
  // follows its rows wherever the change moves them.
  session.CarrySelection();
  session.ChangeRows(RowsChange::kReset, 0, [&] { change(session.store_); });
  session.SelectCarried();
}

void CommandSteps::OpenBatch() const { session_->Begin(FinderSession::Owner::kAnyone); }

void CommandSteps::EndWithPass() const {
  session_->Finish(FinderSession::Owner::kAnyone, FinderSession::PassFailure::kNamesTheRow);
}

void CommandSteps::EndWithout(std::exception_ptr error) const { session_->Abandon(std::move(error)); }

void CommandSteps::NoticeAtEnd(std::string text) const {
  FinderSession* session = session_;
  // The text is moved into the callback, which shows it from Release once the job has ended.
  session->at_job_end_.push_back([session, text = std::move(text)] { session->view_.show_notice(text); });
}

const FinderKind& CommandSteps::Kind() const { return session_->kind_; }

ScanCursor& CommandSteps::Cursor() const { return session_->cursor_; }

void CommandSteps::SetPanel(int panel, const std::string& text) const { session_->view_.set_panel(panel, text); }

void CommandSteps::Fail(std::exception_ptr error) const { session_->Fail(std::move(error)); }

const RowStore& CommandSteps::Rows() const { return session_->store_; }

JobProgress& CommandSteps::WorkProgress() const { return session_->progress_; }

}  // namespace kit::dup

// zarvox::GenJsonData: brings the data document up to date with the record.

#include "core/zarvox.h"
#include "document/document_renderer.h"

struct zarvox::DocumentState {
  zarvox_plugin::DocumentRenderer renderer;  ///< keeps the document's members between renderings
};

zarvox::DocumentState* zarvox::MakeDocumentState() { return new DocumentState(); }

void zarvox::DropState::operator()(DocumentState* state) const { delete state; }

void zarvox::GenJsonData() {
  // Held for the whole rendering, so a reader that holds it sees the document
  // either before a round or with all of it.
  std::lock_guard<std::mutex> lock(json_mutex_);
  if (update_time_ == json_time_) return;
  // Taken before the first write: a rendering that throws is not tried again
  // for the same round.
  json_time_ = update_time_;
  document_state_->renderer.Render(data_record_, json_data_);
}

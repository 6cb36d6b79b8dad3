#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace zarvox_plugin {

/// A scoped hold of json_mutex_ that knows its holder.
///
/// The mutex is not recursive and the threshold rules call the host while
/// they hold it. A host callback that asks for the document from inside such
/// a call would lock it again on the same thread and hang for good; with the
/// holder known, the operation throws std::logic_error naming itself instead.
class DocumentLock {
 public:
  DocumentLock(std::mutex& mutex, std::atomic<std::thread::id>& holder, const char* operation)
      : mutex_(mutex), holder_(holder) {
    RefuseIfHeldHere(holder, operation);
    mutex_.lock();
    holder_.store(std::this_thread::get_id());
  }
  ~DocumentLock() {
    holder_.store(std::thread::id());
    mutex_.unlock();
  }
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;

  /// Throws when the calling thread holds the mutex already; another thread's
  /// hold is simply waited for by the lock.
  static void RefuseIfHeldHere(const std::atomic<std::thread::id>& holder, const char* operation) {
    if (holder.load() == std::this_thread::get_id()) {
      throw std::logic_error(std::string(operation) +
                             " called on the thread that holds the document mutex: a host call "
                             "made by the threshold rules must not fetch the document");
    }
  }

 private:
  std::mutex& mutex_;
  std::atomic<std::thread::id>& holder_;
};

}  // namespace zarvox_plugin

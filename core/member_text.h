#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include <json/value.h>
#include <json/writer.h>

namespace zarvox_plugin {

/// Appends document members to a buffer as Json::operator<< writes them.
/// Numbers go through AppendJsonNumberText; every other member through one
/// jsoncpp stream writer that writes straight into the buffer, so neither a
/// writer nor a stream is built per member. The document's texts are few
/// ("告警", "正常", the update time) and come back thousands of times a
/// round, so the writer's text of each distinct one is kept and reused.
class MemberTextWriter {
 public:
  MemberTextWriter();

  void Append(std::string& out, const Json::Value& member);

 private:
  void Write(std::string& out, const Json::Value& member);

  /// A stream buffer that appends to whichever string it is pointed at.
  class AppendBuffer : public std::streambuf {
   public:
    std::string* target = nullptr;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
  };

  AppendBuffer buffer_;
  std::ostream stream_;
  std::unique_ptr<Json::StreamWriter> writer_;             ///< the writer operator<< would build
  std::map<std::string, std::string, std::less<>> texts_;  ///< text member -> the writer's text
};

}  // namespace zarvox_plugin

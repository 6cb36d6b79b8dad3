#include "core/member_text.h"

#include <string_view>

#include "core/number_text.h"

namespace zarvox_plugin {

MemberTextWriter::MemberTextWriter()
    : stream_(&buffer_), writer_(Json::StreamWriterBuilder().newStreamWriter()) {
  // A failure to grow the buffer leaves as the exception it is, not as a
  // stream state that would silence every later member.
  stream_.exceptions(std::ios::badbit);
}

void MemberTextWriter::Append(std::string& out, const Json::Value& member) {
  // A comment attached to a member is part of its text: only the writer
  // writes those.
  if (member.hasComment(Json::commentBefore) || member.hasComment(Json::commentAfterOnSameLine) ||
      member.hasComment(Json::commentAfter)) {
    Write(out, member);
    return;
  }
  if (AppendJsonNumberText(out, member)) return;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!member.getString(&begin, &end)) {
    Write(out, member);
    return;
  }
  const std::string_view source(begin, static_cast<std::size_t>(end - begin));
  auto kept = texts_.find(source);
  if (kept == texts_.end()) {
    std::string text;
    Write(text, member);
    kept = texts_.emplace(source, std::move(text)).first;
  }
  out += kept->second;
}

void MemberTextWriter::Write(std::string& out, const Json::Value& member) {
  buffer_.target = &out;
  writer_->write(member, &stream_);
  buffer_.target = nullptr;
}

MemberTextWriter::AppendBuffer::int_type MemberTextWriter::AppendBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  target->push_back(traits_type::to_char_type(c));
  return c;
}

std::streamsize MemberTextWriter::AppendBuffer::xsputn(const char* text, std::streamsize count) {
  target->append(text, static_cast<std::size_t>(count));
  return count;
}

}  // namespace zarvox_plugin

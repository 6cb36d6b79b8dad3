#pragma once

#include <vector>

#include <json/value.h>

#include "core/zarvox_data.h"

namespace zarvox_plugin {

/// Renders the data record into the data document.
///
/// The first rendering creates every member by name and keeps the address of
/// each; jsoncpp keeps an object's members in a std::map, whose elements stay
/// where they are while values are assigned or members are added, so later
/// renderings assign through the kept addresses without a key lookup. Whoever
/// holds the document's address may still change it, so before the kept
/// addresses are used the document is checked to hold exactly the members it
/// held after the last rendering; if not, it is rendered by name again.
class DocumentRenderer {
 public:
  DocumentRenderer();

  void Render(const zarvox_Data_t& record, Json::Value& document);

 private:
  void RenderByName(const zarvox_Data_t& record, Json::Value& document);
  void RenderKept(const zarvox_Data_t& record);
  bool ShapeUnchanged(const Json::Value& document) const;
  void KeepShape(const Json::Value& document);

  bool kept_ = false;                       ///< the addresses below are those of the last rendering
  std::vector<Json::Value*> root_values_;   ///< every root value written, in writing order
  std::vector<Json::Value*> alert_values_;  ///< every "AlertArray" value, in writing order
  Json::Value* alert_array_ = nullptr;      ///< the "AlertArray" member
  /// Every member of the root and of "AlertArray" as the last rendering left
  /// them, in the objects' own (key) order: what the shape check compares.
  std::vector<const Json::Value*> root_members_;
  std::vector<const Json::Value*> alert_members_;
};

}  // namespace zarvox_plugin

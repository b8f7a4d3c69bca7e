// A layout: the ordered literal texts, fields and record breaks that a write
// statement applies to its values, and the cursor that walks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace grid2asc::units {

enum class ItemKind : std::uint8_t { literal, text_field, integer_field, real_field, record_break };

struct LayoutItem {
  ItemKind kind;
  std::string_view literal;   // literal items only
  std::uint8_t width = 0;     // fields: characters; 0 for a text field as wide as its value
  std::uint8_t decimals = 0;  // real fields only

  static constexpr LayoutItem text(std::string_view value) { return {ItemKind::literal, value, 0, 0}; }
  static constexpr LayoutItem text_field(std::uint8_t width) { return {ItemKind::text_field, {}, width, 0}; }
  static constexpr LayoutItem integer_field(std::uint8_t width) {
    return {ItemKind::integer_field, {}, width, 0};
  }
  static constexpr LayoutItem real_field(std::uint8_t width, std::uint8_t decimals) {
    return {ItemKind::real_field, {}, width, decimals};
  }
  static constexpr LayoutItem record_break() { return {ItemKind::record_break, {}, 0, 0}; }
};

using Layout = std::span<const LayoutItem>;

// Walks a layout for one write statement. Literals and record breaks met on
// the way to a field go to the sink (`literal(text)`, `record_break()`).
// When a value remains and the layout has no field left, the record ends
// and the layout is used again from its first item.
class LayoutCursor {
 public:
  explicit LayoutCursor(Layout layout) : layout_(layout) {}

  template <class Sink>
  const LayoutItem& next_field(Sink& sink) {
    bool restarted = false;
    for (;;) {
      if (index_ == layout_.size()) {
        if (restarted) throw std::logic_error("layout has no field for a value");
        sink.record_break();
        index_ = 0;
        restarted = true;
        continue;
      }
      const LayoutItem& item = layout_[index_++];
      switch (item.kind) {
        case ItemKind::literal: sink.literal(item.literal); break;
        case ItemKind::record_break: sink.record_break(); break;
        default: return item;
      }
    }
  }

  // The field that every item of the layout is, when the layout is one
  // field repeated and nothing else (as the row layout is); null otherwise.
  // In such a layout a writer may take the fields left in the current pass
  // at once (fields_left, take_fields) and leave the rest to next_field.
  const LayoutItem* repeated_field() const {
    if (layout_.empty()) return nullptr;
    const LayoutItem& first = layout_.front();
    if (first.kind == ItemKind::literal || first.kind == ItemKind::record_break) return nullptr;
    for (const LayoutItem& item : layout_) {
      if (item.kind != first.kind || item.width != first.width || item.decimals != first.decimals) {
        return nullptr;
      }
    }
    return &first;
  }

  // Items left before the layout is used again: in a layout with a
  // repeated_field, the fields left before the line ends.
  std::size_t fields_left() const { return layout_.size() - index_; }

  // Takes `count` fields of the current pass at once, as `count` calls of
  // next_field would; only for a layout with a repeated_field.
  void take_fields(std::size_t count) {
    if (count > fields_left()) throw std::logic_error("layout has no field for a value");
    index_ += count;
  }

  // The record break between a pass whose fields are all taken and the next
  // one, as next_field makes it when a value remains; only for a layout with
  // a repeated_field, whose writer puts the line end in itself.
  void start_next_pass() {
    if (index_ != layout_.size()) throw std::logic_error("a pass of the layout ends before its fields do");
    index_ = 0;
  }

  // After the last value: the literals and record breaks up to the next field
  // or the end of the layout. Fields left over leave nothing behind.
  template <class Sink>
  void finish(Sink& sink) {
    while (index_ < layout_.size()) {
      const LayoutItem& item = layout_[index_++];
      if (item.kind == ItemKind::literal) {
        sink.literal(item.literal);
      } else if (item.kind == ItemKind::record_break) {
        sink.record_break();
      } else {
        return;
      }
    }
  }

 private:
  Layout layout_;
  std::size_t index_ = 0;
};

}  // namespace grid2asc::units

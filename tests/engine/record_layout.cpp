/*
 * Builds serialised records and the field tables that describe them. A record starts with a table
 * of 16-bit offsets, one per value, followed by the values themselves in the same order. The field
 * functions extend one common seven-field list with what their own log adds, and DeclareFields
 * hands such a list to a LogTable. RegistryRecord must keep its values in step with
 * RegistryActivityFields, because position is what ties a value to its field.
 */
#include "record_layout.h"

std::vector<uint8_t> SerializeRecord(const std::vector<LayoutValue>& values) {
  std::vector<uint8_t> out(values.size() * 2, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    // The current end of the buffer is where this value will start, counted from the start of the
    // record. With eight values the table takes 16 bytes, so the first offset is 16. Being 16 bits
    // wide, an offset can reach 65535 at most.
    uint16_t offset = uint16_t(out.size());
    out[2 * i] = uint8_t(offset);
    out[2 * i + 1] = uint8_t(offset >> 8);
    const LayoutValue& v = values[i];
    if (v.type == kFieldText) {
      // The closing zero is written for an empty text too, so that value still takes one byte.
      out.insert(out.end(), v.text.begin(), v.text.end());
      out.push_back(0);
    } else {
      for (uint32_t b = 0; b < FieldValueBytes(v.type); ++b) out.push_back(uint8_t(v.number >> (8 * b)));
    }
  }
  return out;
}

namespace {

FieldDecl Shown(const wchar_t* name, const wchar_t* display, uint32_t type, uint16_t width,
                uint32_t align) {
  FieldDecl f;
  f.name = name;
  f.display = display;
  f.type = type;
  f.width = width;
  f.flag = 3;
  f.align = align;
  return f;
}

FieldDecl Hidden(const wchar_t* name, uint32_t type) {
  FieldDecl f;
  f.name = name;
  f.display = name;
  f.type = type;
  f.align = 2;
  return f;
}

// The order matters: path has index 4, the column the view tests read.
std::vector<FieldDecl> CommonFields() {
  return {Shown(L"sequence", L"No.", kFieldI8, 50, 2), Shown(L"time", L"Time", kFieldText, 100, 0),
          Shown(L"pid", L"PID", kFieldUI4, 80, 2), Shown(L"operation", L"Operation", kFieldUI4, 100, 0),
          Shown(L"path", L"Path", kFieldText, 300, 0), Shown(L"result", L"Result", kFieldUI4, 120, 0),
          Shown(L"summary", L"Summary", kFieldText, 300, 0)};
}

}  // namespace

std::vector<FieldDecl> FileActivityFields() {
  auto f = CommonFields();
  for (const wchar_t* name : {L"flags", L"desiredaccess", L"createoptions", L"fileattributes",
                              L"shareaccess", L"length"}) {
    f.push_back(Hidden(name, kFieldUI4));
  }
  f.push_back(Hidden(L"byteoffset", kFieldI8));
  f.push_back(Hidden(L"information", kFieldUI4));
  f.push_back(Hidden(L"status", kFieldUI4));
  f.push_back(Hidden(L"newname", kFieldText));
  f.push_back(Hidden(L"severity", kFieldUI4));
  return f;
}

std::vector<FieldDecl> ProcessActivityFields() {
  auto f = CommonFields();
  f.push_back(Hidden(L"severity", kFieldUI4));
  f.push_back(Hidden(L"ThredPraentID", kFieldUI4));
  return f;
}

std::vector<FieldDecl> RegistryActivityFields() {
  auto f = CommonFields();
  f.push_back(Hidden(L"severity", kFieldUI4));
  return f;
}

void DeclareFields(LogTable& log, const std::vector<FieldDecl>& fields) {
  log.SetFieldsCount(uint32_t(fields.size()));
  for (uint32_t i = 0; i < fields.size(); ++i) log.SetField(i, fields[i]);
}

std::vector<uint8_t> RegistryRecord(uint32_t pid, const std::string& path, uint32_t operation) {
  return SerializeRecord({{kFieldI8, 1, ""}, {kFieldText, 0, "10:00:00.000"}, {kFieldUI4, pid, ""},
                          {kFieldUI4, operation, ""}, {kFieldText, 0, path}, {kFieldUI4, 0, ""},
                          {kFieldText, 0, ""}, {kFieldUI4, 1, ""}});
}

// Builds serialised records the way the monitor modules write them, for the engine's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log_table.h"

// One value of a record in field order; type as declared.
struct LayoutValue {
  uint32_t type;
  uint64_t number;
  std::string text;  // ANSI, for type 8
};

std::vector<uint8_t> SerializeRecord(const std::vector<LayoutValue>& values);

// The three field tables of the monitor modules' logs, as they declare them.
std::vector<FieldDecl> FileActivityFields();
std::vector<FieldDecl> ProcessActivityFields();
std::vector<FieldDecl> RegistryActivityFields();

void DeclareFields(LogTable& log, const std::vector<FieldDecl>& fields);

// A registry record (eight fields) with the given pid and path, the others fixed.
std::vector<uint8_t> RegistryRecord(uint32_t pid, const std::string& path, uint32_t operation = 8);

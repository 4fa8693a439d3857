#pragma once

// The pilot's navpoints and declaration as the flight window takes them: the
// window reads no navpoint file, so the app hands these in. (Plain places
// only: the task analysis's names stay out of the navpoint headers.)

#include <optional>
#include <string>
#include <vector>

#include "flight/ReferencePoint.h"

namespace vantor {

struct NavpointTable;
struct TaskDeclaration;

// Every navpoint of the table, airfields and landable fields marked.
std::vector<ReferencePoint> referencePoints(const NavpointTable& table);
// Those of a navpoint file (.dat, .txt) or a CUP file (.cup); nothing when
// the file cannot be read.
std::optional<std::vector<ReferencePoint>> readReferencePoints(const std::string& path);
// The declaration's points in task order, with their full names.
std::vector<ReferencePoint> declarationPoints(const TaskDeclaration& declaration);

}  // namespace vantor

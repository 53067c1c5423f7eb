#pragma once

#include <vector>

#include "protocol/PermissionHint.h"

// What the system's own way of granting access to a node lets a denied user do, after the
// hint's first paragraph; one definition per system.
void AppendAccessRemedy(const CNodeAccessFacts& facts, std::vector<CHintParagraph>& hint);

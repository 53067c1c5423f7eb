#pragma once

#include <string>
#include <vector>

#include "protocol/PermissionHint.h"

// Marks a text for Qt's lupdate without Qt: the window translates it where it shows it.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

// A paragraph whose prose is pszSourceText, a text marked for translation in the context
// "PermissionHint", with its %1, %2 ... filled from astrArguments.
CHintParagraph MakeHintParagraph(const char* pszSourceText, std::vector<std::string> astrWholeLines,
                                 std::vector<std::string> astrArguments = {});

// What the system's own way of granting access to a node lets a denied user do, after the
// hint's first paragraph; one definition per system.
void AppendAccessRemedy(const CNodeAccessFacts& facts, std::vector<CHintParagraph>& hint);

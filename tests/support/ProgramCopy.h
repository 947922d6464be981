#pragma once

#include <QString>

// A portable copy of the program: `program` copied into `folder` (made when
// missing) under its own name, with the SIP engine's module linked beside
// it, where the copy looks for it. The copy's path; empty when it failed.
QString copyProgram(const QString &program, const QString &folder);

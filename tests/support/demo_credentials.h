#pragma once
// The sandbox's demo institution administrator (plain Qt Core, for programs
// without widgets).

#include <QString>

inline const QString kDemoAdmin = QStringLiteral("admin@mwangaza.example");
inline const QString kDemoPassword = QStringLiteral("mwangaza-demo");

#pragma once
// The sandbox's demo institution administrator, and signing in as it through
// the sign-in form the way a user types.

#include "demo_credentials.h"

#include <QLineEdit>
#include <QString>
#include <QtTest>

// Types the demo administrator's e-mail and password into the sign-in
// form's fields, replacing what they held, and presses Enter.
inline void typeDemoSignIn(QLineEdit *email, QLineEdit *password) {
    email->setFocus();
    email->selectAll();
    QTest::keyClicks(email, kDemoAdmin);
    password->setFocus();
    password->selectAll();
    QTest::keyClicks(password, kDemoPassword);
    QTest::keyClick(password, Qt::Key_Return);
}

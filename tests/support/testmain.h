/*
 * Supplies a whole main() for a test object, so it is used once per test program. The order inside
 * matters: isolate() comes before the application object, whose start may already read the
 * environment, and the names are set before the test object is constructed. The exit code is that
 * of QTest::qExec, zero when all tests passed.
 */
#pragma once

#include "testenv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

// Test entry points that isolate settings and data before the application object exists.
#define MIROVO_TEST_MAIN_IMPL(AppClass, TestObject)                                                                    \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TestEnv::isolate();                                                                                            \
        AppClass app(argc, argv);                                                                                      \
        TestEnv::applyNames();                                                                                         \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

// For tests that create widgets, which need a QApplication.
#define MIROVO_TEST_GUI_MAIN(TestObject) MIROVO_TEST_MAIN_IMPL(QApplication, TestObject)
// For tests without a user interface, which then need no display.
#define MIROVO_TEST_CORE_MAIN(TestObject) MIROVO_TEST_MAIN_IMPL(QCoreApplication, TestObject)

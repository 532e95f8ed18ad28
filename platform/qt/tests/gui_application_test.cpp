#include "platform/qt/gui_application.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>

namespace kit {
namespace {

// One application per process, so one test holds every check of it.
TEST(GuiApplication, TakesNoOptionFromTheCommandLineAndSpeaksRussian) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // What a user's paths may look like; the toolkit would abort on the first
  // ("no such platform plugin") and mirror the window on "-reverse".
  char program[] = "/usr/bin/foldertwin";
  char* user_arguments[] = {program,
                            const_cast<char*>("-platform"),
                            const_cast<char*>("/abs/A"),
                            const_cast<char*>("-reverse"),
                            const_cast<char*>("-display"),
                            const_cast<char*>("X"),
                            nullptr};
  GuiApplication app(user_arguments[0], QStringLiteral("foldertwin"));

  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(QCoreApplication::arguments(), QStringList{QStringLiteral("/usr/bin/foldertwin")});
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("foldertwin"));
  // The standard buttons of a question box.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
  EXPECT_EQ(QCoreApplication::translate("QMessageBox", "Show Details..."), QStringLiteral("Показать подробности..."));
}

}  // namespace
}  // namespace kit

// program_paths_test.cpp - ExePath and the program folder without its trailing delimiter
// (the archive choosers start there), in both path styles: a root keeps its delimiter.
#include "program_paths.h"

#include <QtTest>

using archiver::PathStyle;
// QtTest stores each cell of a data table in a QVariant, so a type of the program's own must be
// declared to the meta-type system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(archiver::PathStyle)

class ProgramPathsTest : public QObject {
    Q_OBJECT
private slots:
    void withoutTrailingDelimiter_data();
    void withoutTrailingDelimiter();
    void exePathIsTheProgramFolderWithItsSeparator();
};

void ProgramPathsTest::withoutTrailingDelimiter_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("windows: folder") << PathStyle::Windows << R"(C:\Tools\Demo\)"
                                     << R"(C:\Tools\Demo)";
    // Without its delimiter a drive root would change meaning: on Windows C: alone is the current
    // folder of that drive, not its root.
    QTest::newRow("windows: drive root keeps it") << PathStyle::Windows << R"(C:\)"
                                                  << R"(C:\)";
    // The last delimiter follows another one here, so it stays, and the text comes back unchanged.
    QTest::newRow("windows: after a delimiter keeps it") << PathStyle::Windows << R"(\\)"
                                                         << R"(\\)";
    QTest::newRow("windows: drive only") << PathStyle::Windows << "C:"
                                         << "C:";
    QTest::newRow("windows: nothing") << PathStyle::Windows << ""
                                      << "";
    QTest::newRow("posix: folder") << PathStyle::Posix << "/opt/lzhdemo/"
                                   << "/opt/lzhdemo";
    QTest::newRow("posix: root keeps it") << PathStyle::Posix << "/"
                                          << "/";
    QTest::newRow("posix: after a delimiter keeps it") << PathStyle::Posix << "/opt//"
                                                       << "/opt//";
    QTest::newRow("posix: Japanese folder")
        << PathStyle::Posix << QStringLiteral("/ホーム/デモ/") << QStringLiteral("/ホーム/デモ");
    // Only the slash separates names in the Posix style, so the final backslash belongs to the
    // folder's name and must survive.
    QTest::newRow("posix: a backslash is a name character") << PathStyle::Posix << R"(/a\)"
                                                            << R"(/a\)";
}

void ProgramPathsTest::withoutTrailingDelimiter()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(app::withoutTrailingDelimiter(folder, style), expected);
}

void ProgramPathsTest::exePathIsTheProgramFolderWithItsSeparator()
{
    // applicationDirPath() gives the folder without a trailing slash, so exePath() must add
    // exactly one; file names are then appended to it directly.
    QCOMPARE(app::exePath(), QCoreApplication::applicationDirPath() + u'/');
}

// No window is needed, but applicationDirPath() depends on an application object, which this main
// creates.
QTEST_GUILESS_MAIN(ProgramPathsTest)
#include "program_paths_test.moc"

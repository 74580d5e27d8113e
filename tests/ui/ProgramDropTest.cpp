// Files and URLs dropped onto the grid become rows below the current one, as the add
// command makes them: the path or URL as the program, the file name as the description;
// a desktop entry gives its program, its arguments and its name; what a cell cannot keep
// is refused with a word and adds nothing.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

#include "tests/ui/FormFixture.h"
#include "ui/MessageBoxes.h"

using namespace tarvimo;

namespace {

const std::string kRows =
    "\tErste\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\r\n"
    "\tLetzte\t/bin/echo\t14.12.2030 13:05\t1 Tage Montag\t\r\n";

}  // namespace

class ProgramDropTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init() { StartScriptedFixture(); }
    void cleanup() { EndScriptedFixture(); }

    void twoFilesBecomeTwoRowsBelowTheCurrentOne();
    void aDesktopEntryGivesItsProgramAndName();
    void aPathACellCannotKeepIsRefused();
    void aControlCharacterIsRefusedAndNoEmptyRowLeft();

private:
    // Enter and drop, as a drag from a file manager arrives; true when the drop was taken.
    bool Drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QWidget* target = Grid()->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
};

void ProgramDropTest::twoFilesBecomeTwoRowsBelowTheCurrentOne() {
    Open(kRows);
    const QString report = dir_->filePath("Bericht f\u00fcr M\u00e4rz.pdf");
    WriteFile(report, "%PDF");
    Select(2, 1);
    QVERIFY(Drop({QUrl::fromLocalFile(report), QUrl(QStringLiteral("https://example.org/status/heute"))}));

    QCOMPARE(Column(*form_, 2),
             (QStringList{QStringLiteral("/bin/true"), report,
                          QStringLiteral("https://example.org/status/heute"), QStringLiteral("/bin/echo")}));
    QCOMPARE(Column(*form_, 1),
             (QStringList{QStringLiteral("Erste"), QStringLiteral("Bericht f\u00fcr M\u00e4rz.pdf"),
                          QStringLiteral("heute"), QStringLiteral("Letzte")}));
    // As the add command: the last new row is current, and the change is offered for saving.
    QCOMPARE(Grid()->Row(), 3);
    QVERIFY(form_->Table().Modified());
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    // A text that is no URL is not taken.
    QMimeData text;
    text.setText(QStringLiteral("nur ein Wort"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Grid()->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
}

void ProgramDropTest::aDesktopEntryGivesItsProgramAndName() {
    Open(kRows);
    const QString entry = dir_->filePath("sicherung.desktop");
    WriteFile(entry,
              "[Desktop Entry]\nType=Application\nName=Backup\nName[de]=Sicherung\n"
              "Exec=\"/opt/Sicherung/run\" --ziel \"/mnt/Platte 2\" %U\n");
    Select(1, 2);
    QVERIFY(Drop({QUrl::fromLocalFile(entry)}));
    QCOMPARE(form_->Table().RowCount(), 4);
    QCOMPARE(Cell(*form_, 2, 3), QStringLiteral("/opt/Sicherung/run"));
    QCOMPARE(Cell(*form_, 1, 3), QStringLiteral("Sicherung"));
    QCOMPARE(Cell(*form_, 5, 3), QStringLiteral("--ziel \"/mnt/Platte 2\""));
    // The parameters split back into the entry's words when the row starts.
    QCOMPARE(SplitCommandLine(form_->Table().GetCell(5, 3)),
             (std::vector<std::string>{"--ziel", "/mnt/Platte 2"}));
}

void ProgramDropTest::aPathACellCannotKeepIsRefused() {
    Open(kRows);
    const QString kept = dir_->filePath("gut.sh");
    WriteFile(kept, "#!/bin/sh\n");
    Select(1, 1);
    // A line break in a name would split the row in the file; a character without a
    // Windows-1252 byte would make the path name another file.
    QVERIFY(Drop({QUrl::fromLocalFile(dir_->filePath("zwei\nZeilen.sh")), QUrl::fromLocalFile(kept),
                  QUrl::fromLocalFile(dir_->filePath(QStringLiteral("\u65e5\u672c.sh")))}));
    QCOMPARE(Column(*form_, 2),
             (QStringList{QStringLiteral("/bin/true"), kept, QStringLiteral("/bin/echo")}));
    const QList<TMessageBoxes::TShownBox> boxes = TMessageBoxes::TakeLog();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QStringLiteral("Nicht hinzugef\u00fcgt"));
    QVERIFY(boxes[0].text.contains(QStringLiteral("\u65e5\u672c.sh")));
    QVERIFY(boxes[0].text.contains(QStringLiteral("Zeilen.sh")));
}

// An escape or another control character is as foreign to a cell as a line break: the
// item is named, and no row stands there without its program.
void ProgramDropTest::aControlCharacterIsRefusedAndNoEmptyRowLeft() {
    Open(kRows);
    Select(1, 1);
    const QString escaped = dir_->filePath(QStringLiteral("farbig\x1b[31m.sh"));
    QVERIFY(Drop({QUrl::fromLocalFile(escaped)}));
    QCOMPARE(Column(*form_, 2), (QStringList{QStringLiteral("/bin/true"), QStringLiteral("/bin/echo")}));
    QVERIFY(!form_->Table().Modified());
    const QList<TMessageBoxes::TShownBox> boxes = TMessageBoxes::TakeLog();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].text.contains(QStringLiteral("farbig")));
}

QTEST_MAIN(ProgramDropTest)
#include "ProgramDropTest.moc"

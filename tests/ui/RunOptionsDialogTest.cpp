// The run options dialog: the cell read into the controls and given back on OK, the
// controls' changes composed, Abbrechen in its three forms, items it cannot read kept;
// and in the window: "Optionen…" in the row menu and a press on an "Optionen" cell open
// it, OK writes the row's options, marks the table changed and shows the column made for it.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>
#include <string>

#include "tests/ui/FormFixture.h"
#include "ui/RowActions.h"
#include "ui/RunOptionsDialog.h"

using TChange = std::function<void(TRunOptionsDialog&)>;
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(TChange)

namespace {

// Opens the dialog on `cell` and lets `act` work on it once it is on screen; a dialog
// a failed check left open is cancelled, so the test reports instead of waiting.
std::optional<std::string> RunDialog(TRunOptionsDialog& dialog, const std::string& cell,
                                     std::function<void()> act) {
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (dialog.isVisible()) act();
        if (dialog.isVisible()) dialog.done(TOKBottomDlg::mrCancel);
    });
    return dialog.EditOptions(cell);
}

// What the controls show, in a line: the ticked boxes with their numbers and units.
QString Shown(const TRunOptionsDialog& d) {
    QStringList parts;
    const auto duration = [](const QSpinBox* number, const QComboBox* unit) {
        return QStringLiteral("%1 %2").arg(number->value()).arg(unit->currentText());
    };
    if (d.CatchUpBox->isChecked()) parts << QStringLiteral("nachholen");
    if (d.CatchUpWithinBox->isChecked() && d.CatchUpWithinBox->isEnabled())
        parts << QStringLiteral("innerhalb ") + duration(d.CatchUpWithinEdit, d.CatchUpWithinUnit);
    if (d.SingleBox->isChecked()) parts << QStringLiteral("einzeln");
    if (d.LimitBox->isChecked()) parts << QStringLiteral("limit ") + duration(d.LimitEdit, d.LimitUnit);
    if (d.RetryBox->isChecked())
        parts << QStringLiteral("%1 mal alle ").arg(d.RetryCountEdit->value()) +
                     duration(d.RetryIntervalEdit, d.RetryIntervalUnit);
    if (d.UnknownLabel->isVisibleTo(&d)) parts << d.UnknownLabel->toolTip();
    return parts.join(QStringLiteral("; "));
}

TRunOptionsDialog* ShownDialog(TForm1& form) {
    TRunOptionsDialog* dialog = form.RowActions->RunOptions();
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

}  // namespace

class RunOptionsDialogTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void cleanup() {
        if (form_) EndScriptedFixture();
    }

    void PrefillAndOkKeepTheCell_data();
    void PrefillAndOkKeepTheCell();
    void OkComposesTheChangedControls_data();
    void OkComposesTheChangedControls();
    void CancelEscapeAndCloseGiveNothing_data();
    void CancelEscapeAndCloseGiveNothing();
    void NumbersFollowTheirBoxes();
    void CaptionsFitTheirPlaces();

    void MenuEntryMakesTheColumnAndMarksTheTable();
    void PressOnAnOptionsCellOpensIt();
    void Screenshot();
};

void RunOptionsDialogTest::PrefillAndOkKeepTheCell_data() {
    QTest::addColumn<std::string>("cell");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << std::string() << QString();
    QTest::newRow("make up") << std::string("Nachholen") << "nachholen";
    QTest::newRow("make up within") << std::string("Nachholen innerhalb 2 Tagen")
                                    << "nachholen; innerhalb 2 Tage";
    // A bound the list's units do not divide: seconds join the list for it.
    QTest::newRow("make up within seconds")
        << std::string("Nachholen innerhalb 90 Sekunden") << "nachholen; innerhalb 90 Sekunden";
    QTest::newRow("single") << std::string("Einzeln") << "einzeln";
    QTest::newRow("limit") << std::string(
                                  "H\xF6"
                                  "chstens 90 Minuten")
                           << "limit 90 Minuten";
    QTest::newRow("limit singular") << std::string(
                                           "H\xF6"
                                           "chstens 1 Stunde")
                                    << "limit 1 Stunden";
    QTest::newRow("retries") << std::string("Wiederholen 3 mal alle 5 Minuten") << "3 mal alle 5 Minuten";
    QTest::newRow("all")
        << std::string(
               "Nachholen innerhalb 12 Stunden, Einzeln, H\xF6"
               "chstens 45 Sekunden, Wiederholen 1 mal alle 2 Stunden")
        << "nachholen; innerhalb 12 Stunden; einzeln; limit 45 Sekunden; 1 mal alle 2 Stunden";
    // Items it cannot read are named on their line and kept, in their place, with the
    // cell's own case and spacing: the meaning did not change, so neither does the text.
    QTest::newRow("unknown kept") << std::string("Leise, einzeln,  Warte auf \xBBNetz\xAB")
                                  << QString::fromUtf8(
                                         "einzeln; Nicht erkannt, bleibt erhalten: "
                                         "\u00bbLeise\u00ab, \u00bbWarte auf \u00bbNetz\u00ab\u00ab");
}

void RunOptionsDialogTest::PrefillAndOkKeepTheCell() {
    QFETCH(std::string, cell);
    QFETCH(QString, shown);
    TRunOptionsDialog dialog;
    // Whatever the last opening left must not show through.
    dialog.SetOptions(
        tarvimo::ParseRunOptions("Nachholen innerhalb 3 Tagen, Einzeln, H\xF6"
                                 "chstens 2 Stunden, Wiederholen 9 mal alle 9 Stunden, Alt"));
    const auto result = RunDialog(dialog, cell, [&] {
        QCOMPARE(Shown(dialog), shown);
        dialog.OKBtn->click();
    });
    QCOMPARE(result.value_or("(cancelled)"), cell);
}

void RunOptionsDialogTest::OkComposesTheChangedControls_data() {
    QTest::addColumn<std::string>("cell");
    QTest::addColumn<TChange>("change");
    QTest::addColumn<std::string>("back");

    QTest::newRow("everything, singular units")
        << std::string("Leise") << TChange([](TRunOptionsDialog& d) {
               d.CatchUpBox->click();
               d.CatchUpWithinBox->click();
               d.CatchUpWithinEdit->setValue(3);
               d.CatchUpWithinUnit->setCurrentText("Stunden");
               d.SingleBox->click();
               d.LimitBox->click();
               d.LimitEdit->setValue(1);
               d.LimitUnit->setCurrentText("Stunden");
               d.RetryBox->click();
               d.RetryCountEdit->setValue(2);
               d.RetryIntervalEdit->setValue(1);
               d.RetryIntervalUnit->setCurrentText("Minuten");
           })
        << std::string(
               "Nachholen innerhalb 3 Stunden, Einzeln, H\xF6"
               "chstens 1 Stunde, Wiederholen 2 mal alle 1 Minute, Leise");
    // A ticked bound counts only while making up is ticked.
    QTest::newRow("bound without making up")
        << std::string("Nachholen innerhalb 2 Tagen, Einzeln")
        << TChange([](TRunOptionsDialog& d) { d.CatchUpBox->click(); }) << std::string("Einzeln");
    // The defaults a box offers once ticked.
    QTest::newRow("defaults") << std::string() << TChange([](TRunOptionsDialog& d) {
        d.CatchUpBox->click();
        d.CatchUpWithinBox->click();
        d.LimitBox->click();
        d.RetryBox->click();
    })
                              << std::string(
                                     "Nachholen innerhalb 2 Tagen, H\xF6"
                                     "chstens 30 Minuten, Wiederholen 3 mal alle 5 Minuten");
    QTest::newRow("all off, unknown stays") << std::string("Einzeln, Leise, Wiederholen 3 mal alle 5 Minuten")
                                            << TChange([](TRunOptionsDialog& d) {
                                                   d.SingleBox->click();
                                                   d.RetryBox->click();
                                               })
                                            << std::string("Leise");
    QTest::newRow("all off") << std::string("nachholen, einzeln") << TChange([](TRunOptionsDialog& d) {
        d.CatchUpBox->click();
        d.SingleBox->click();
    }) << std::string();
    // A change written back in the notation's own spelling, the rest with it.
    QTest::newRow("written anew") << std::string("einzeln,nachholen") << TChange([](TRunOptionsDialog& d) {
        d.LimitBox->click();
        d.LimitEdit->setValue(120);
        d.LimitUnit->setCurrentText("Sekunden");
    })
                                  << std::string(
                                         "Nachholen, Einzeln, H\xF6"
                                         "chstens 2 Minuten");
}

void RunOptionsDialogTest::OkComposesTheChangedControls() {
    QFETCH(std::string, cell);
    QFETCH(TChange, change);
    QFETCH(std::string, back);
    TRunOptionsDialog dialog;
    const auto result = RunDialog(dialog, cell, [&] {
        change(dialog);
        dialog.OKBtn->click();
    });
    QCOMPARE(result.value_or("(cancelled)"), back);
}

void RunOptionsDialogTest::CancelEscapeAndCloseGiveNothing_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Abbrechen") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

void RunOptionsDialogTest::CancelEscapeAndCloseGiveNothing() {
    QFETCH(int, way);
    TRunOptionsDialog dialog;
    const auto result = RunDialog(dialog, "Einzeln", [&] {
        dialog.SingleBox->click();
        dialog.CatchUpBox->click();
        if (way == 0)
            dialog.CancelBtn->click();
        else if (way == 1)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    QVERIFY(!result.has_value());
}

void RunOptionsDialogTest::NumbersFollowTheirBoxes() {
    TRunOptionsDialog dialog;
    dialog.SetOptions({});
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Ausf\u00fchrungsoptionen"));
    QCOMPARE(dialog.OKBtn->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.CancelBtn->text(), QStringLiteral("Abbrechen"));
    QVERIFY(dialog.OKBtn->isDefault());
    const QList<QWidget*> numbers = {dialog.CatchUpWithinBox, dialog.CatchUpWithinEdit, dialog.LimitEdit,
                                     dialog.RetryCountEdit, dialog.RetryIntervalUnit};
    for (QWidget* field : numbers) QVERIFY2(!field->isEnabled(), qPrintable(field->objectName()));
    dialog.CatchUpBox->click();
    QVERIFY(dialog.CatchUpWithinBox->isEnabled());
    QVERIFY(!dialog.CatchUpWithinEdit->isEnabled());
    dialog.CatchUpWithinBox->click();
    dialog.LimitBox->click();
    dialog.RetryBox->click();
    for (QWidget* field : numbers) QVERIFY2(field->isEnabled(), qPrintable(field->objectName()));
    dialog.CatchUpBox->click();
    QVERIFY(!dialog.CatchUpWithinEdit->isEnabled());
}

void RunOptionsDialogTest::CaptionsFitTheirPlaces() {
    // Laid out in pixels like the cycle dialog: a face wider than the one it was made
    // for would cut off the longest captions, or run them into the numbers.
    TRunOptionsDialog dialog;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->text()));
        for (QSpinBox* number : dialog.findChildren<QSpinBox*>())
            QVERIFY2(!box->geometry().intersects(number->geometry()), qPrintable(box->text()));
    }
    for (QLabel* label : {dialog.RetryTimesLabel, dialog.RetryIntervalLabel})
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
    for (QWidget* child : dialog.findChildren<QWidget*>())
        if (child->parentWidget() == &dialog && child != dialog.Bevel1 && child != dialog.OKBtn &&
            child != dialog.CancelBtn)
            QVERIFY2(dialog.Bevel1->geometry().contains(child->geometry()), qPrintable(child->objectName()));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
}

// "Optionen…" on a table without options: the dialog opens on an empty cell, and OK
// makes the column, writes the row's options and marks the table; the grid shows the
// column at its text's width and keeps the rest as it was.
void RunOptionsDialogTest::MenuEntryMakesTheColumnAndMarksTheTable() {
    StartScriptedFixture();
    TForm1& form = Open(
        "\tErste\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\r\n"
        "\tZweite\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\r\n");
    QCOMPARE(form.Table().ColCount(), 6);
    Grid()->SetColWidth(2, 150);
    Select(2, 2);
    QVERIFY(!form.Table().Modified());

    std::optional<QString> shownAtOpen;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        if (TRunOptionsDialog* dialog = ShownDialog(form)) {
            shownAtOpen = Shown(*dialog);
            dialog->SingleBox->click();
            dialog->OKBtn->click();
        }
    });
    answer.start(10);
    QTest::keyClick(Grid(), Qt::Key_Menu);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction* entry = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QString::fromUtf8("&Optionen\u2026")) entry = action;
    QVERIFY(entry);
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    menu->close();
    entry->trigger();
    QTRY_VERIFY(shownAtOpen.has_value());
    QCOMPARE(*shownAtOpen, QString());

    QCOMPARE(form.Table().ColCount(), 7);
    QCOMPARE(Cell(form, 6, 0), QStringLiteral("Optionen"));
    QCOMPARE(Column(form, 6), (QStringList{QString(), QStringLiteral("Einzeln")}));
    QVERIFY(form.Table().Modified());
    QCOMPARE(Grid()->model()->columnCount(), 6);
    QCOMPARE(Grid()->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Optionen"));
    QVERIFY(Grid()->ColWidth(6) >= form.Model()->ColumnTextWidth(6));
    QVERIFY(Grid()->ColWidth(6) > 0);
    QCOMPARE(Grid()->ColWidth(2), 150);
    QCOMPARE(Grid()->Col(), 2);
    QCOMPARE(Grid()->Row(), 2);

    // Its key, on the current row; OK without a change writes nothing.
    form.Table().SetModified(false);
    shownAtOpen.reset();
    disconnect(&answer, nullptr, this, nullptr);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (TRunOptionsDialog* dialog = ShownDialog(form)) {
            shownAtOpen = Shown(*dialog);
            dialog->OKBtn->click();
        }
    });
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(Grid(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(shownAtOpen.has_value());
    QCOMPARE(*shownAtOpen, QStringLiteral("einzeln"));
    QVERIFY(!form.Table().Modified());
    QCOMPARE(form.Table().ColCount(), 7);
}

// A press with either button on an "Optionen" cell opens the dialog on it, not the row
// menu; Abbrechen leaves the row and the table as they were.
void RunOptionsDialogTest::PressOnAnOptionsCellOpensIt() {
    StartScriptedFixture();
    WriteFile(dir_->filePath("Tarvimo.cfg"),
              "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\tOptionen\r\n"
              "\tErste\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\tEinzeln, Leise\r\n"
              "\tZweite\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\t\r\n");
    TForm1& form = Open({});
    QCOMPARE(form.Table().ColCount(), 7);

    struct TCase {
        Qt::MouseButton button;
        int row;
        bool ok;
        QString shown;
        QStringList after;
    };
    const QString unknownLine = QString::fromUtf8("Nicht erkannt, bleibt erhalten: \u00bbLeise\u00ab");
    const TCase cases[] = {
        {Qt::LeftButton,
         1,
         false,
         QStringLiteral("einzeln; ") + unknownLine,
         {QStringLiteral("Einzeln, Leise"), QString()}},
        {Qt::RightButton,
         2,
         true,
         QString(),
         {QStringLiteral("Einzeln, Leise"), QStringLiteral("Nachholen")}},
        // Unticking the one known option keeps the item it cannot read.
        {Qt::LeftButton,
         1,
         true,
         QStringLiteral("einzeln; ") + unknownLine,
         {QStringLiteral("Leise"), QStringLiteral("Nachholen")}},
    };
    for (const TCase& c : cases) {
        form.Table().SetModified(false);
        std::optional<QString> shownAtOpen;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            TRunOptionsDialog* dialog = ShownDialog(form);
            if (!dialog) return;
            shownAtOpen = Shown(*dialog);
            if (!c.ok) {
                dialog->SingleBox->click();
                dialog->CancelBtn->click();
                return;
            }
            if (c.row == 2) dialog->CatchUpBox->click();
            if (c.row == 1) dialog->SingleBox->click();
            dialog->OKBtn->click();
        });
        answer.start(10);
        Press(c.button, 6, c.row);
        if (c.button == Qt::RightButton) {
            // The menu request the window system sends after the press.
            QWidget* widget = Grid()->CellWidget(6, c.row);
            const QPoint at = Grid()->CellRect(6, c.row).center();
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
            QApplication::sendEvent(widget, &request);
            QVERIFY(!QApplication::activePopupWidget());
        }
        QTRY_VERIFY(shownAtOpen.has_value());
        QTRY_VERIFY(!ShownDialog(form));
        QCOMPARE(*shownAtOpen, c.shown);
        QCOMPARE(Column(form, 6), c.after);
        QCOMPARE(form.Table().Modified(), c.ok);
    }
}

void RunOptionsDialogTest::Screenshot() {
    // Leaves a picture for a look by eye when TARVIMO_SCREENSHOT_DIR is set.
    const QString dir = qEnvironmentVariable("TARVIMO_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("TARVIMO_SCREENSHOT_DIR not set");
    TRunOptionsDialog dialog;
    dialog.SetOptions(
        tarvimo::ParseRunOptions("Nachholen innerhalb 2 Tagen, Einzeln, H\xF6"
                                 "chstens 30 Minuten, Leise"));
    dialog.show();
    QVERIFY(dialog.grab().save(dir + "/RunOptionsDialog.png"));
}

QTEST_MAIN(RunOptionsDialogTest)
#include "RunOptionsDialogTest.moc"

/*
 * Shows a row's run options as check boxes with numbers and units, and turns them back into cell
 * text. EditOptions drives one round: it parses the cell, SetOptions fills the controls, the
 * dialog runs modally, and Options reads the controls back. Durations are held in milliseconds and
 * split into a number and a unit only for display. Items the parser did not recognise wait in
 * unknown_ between SetOptions and Options, so editing the rest does not lose them.
 */
#include "ui/RunOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <limits>

#include "ui/ScheduleModel.h"

namespace {

constexpr std::int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;

// What a check box offers once ticked, when the cell has no value for it.
constexpr std::int64_t kCatchUpWithinDefault = 2 * kDay;
constexpr std::int64_t kLimitDefault = 30 * kMinute;
constexpr int kRetriesDefault = 3;
constexpr std::int64_t kRetryIntervalDefault = 5 * kMinute;

// The lower bound of 1 matters to the callers: SetOptions takes a count or duration of 0 as an
// option that is off, so a ticked box must not produce one.
QSpinBox* NumberEdit(QWidget* parent, const char* name, int x, int y) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, 60, 21);
    // A cell's number shows whatever its size; the notation judges it.
    edit->setRange(1, std::numeric_limits<int>::max());
    return edit;
}

QComboBox* UnitBox(QWidget* parent, const char* name, int x, int y) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setGeometry(x, y, 81, 21);
    return box;
}

QCheckBox* CheckBox(QWidget* parent, const QString& text, const char* name, int x, int y, int width) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setGeometry(x, y, width, 17);
    return box;
}

QLabel* Label(QWidget* parent, const QString& text, const char* name, int x, int y, int width) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(x, y, width, 21);
    return label;
}

}  // namespace

TRunOptionsDialog::TRunOptionsDialog(QWidget* parent) : TOKBottomDlg(parent) {
    setObjectName("RunOptionsDialog");
    setWindowTitle(QStringLiteral("Ausf\u00fchrungsoptionen"));
    SetClientSize(377, 239);
    Bevel1->setGeometry(8, 8, 361, 187);
    OKBtn->move(107, 206);
    CancelBtn->move(195, 206);

    // The number and unit fields share two columns. A number field is 60 wide and ends at 272,
    // which leaves a gap of 6 before the units; these end at 359, inside the bevel's right edge at
    // 369.
    constexpr int kNumberX = 212, kUnitX = 278;
    CatchUpBox = CheckBox(this, QStringLiteral("Verpasste L\u00e4ufe nachholen"), "CatchUpBox", 16, 18, 320);
    CatchUpWithinBox = CheckBox(this, QStringLiteral("nur innerhalb von"), "CatchUpWithinBox", 36, 42, 170);
    CatchUpWithinEdit = NumberEdit(this, "CatchUpWithinEdit", kNumberX, 40);
    CatchUpWithinUnit = UnitBox(this, "CatchUpWithinUnit", kUnitX, 40);

    SingleBox = CheckBox(this, QStringLiteral("Nicht starten, solange der vorige Lauf noch l\u00e4uft"),
                         "SingleBox", 16, 72, 345);

    LimitBox = CheckBox(this, QStringLiteral("Laufzeit begrenzen auf"), "LimitBox", 16, 100, 190);
    LimitEdit = NumberEdit(this, "LimitEdit", kNumberX, 98);
    LimitUnit = UnitBox(this, "LimitUnit", kUnitX, 98);

    RetryBox = CheckBox(this, QStringLiteral("Nach Fehlschlag wiederholen"), "RetryBox", 16, 128, 190);
    RetryCountEdit = NumberEdit(this, "RetryCountEdit", kNumberX, 126);
    RetryTimesLabel = Label(this, QStringLiteral("mal"), "RetryTimesLabel", kUnitX, 126, 81);
    RetryIntervalLabel = Label(this, QStringLiteral("im Abstand von"), "RetryIntervalLabel", 36, 150, 170);
    RetryIntervalEdit = NumberEdit(this, "RetryIntervalEdit", kNumberX, 150);
    RetryIntervalUnit = UnitBox(this, "RetryIntervalUnit", kUnitX, 150);
    for (QLabel* label : {RetryTimesLabel, RetryIntervalLabel}) label->setBuddy(RetryBox);

    UnknownLabel = new QLabel(this);
    UnknownLabel->setObjectName("UnknownLabel");
    UnknownLabel->setGeometry(16, 174, 345, 17);
    // The items come from the cell's text, so anything in them that looks like markup must appear
    // literally.
    UnknownLabel->setTextFormat(Qt::PlainText);

    // SingleBox is left out because no other control depends on it.
    for (QCheckBox* box : {CatchUpBox, CatchUpWithinBox, LimitBox, RetryBox})
        connect(box, &QCheckBox::toggled, this, [this] { FollowBoxes(); });

    // OK, Abbrechen, then the options top to bottom, as the cycle dialog goes.
    QWidget* order[] = {OKBtn,
                        CancelBtn,
                        CatchUpBox,
                        CatchUpWithinBox,
                        CatchUpWithinEdit,
                        CatchUpWithinUnit,
                        SingleBox,
                        LimitBox,
                        LimitEdit,
                        LimitUnit,
                        RetryBox,
                        RetryCountEdit,
                        RetryIntervalEdit,
                        RetryIntervalUnit};
    // Each call links one pair only, so the pairs must be set from front to back for the whole
    // chain to hold.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    // The unit boxes have no entries until ShowDuration fills them, and Duration would read an
    // empty one as 0. This first fill also sets which fields are enabled.
    SetOptions({});
}

// `units` must be non-empty and ascending, since the front is taken as the smallest unit and the
// search for the largest fitting one runs from the end. With seconds, minutes and hours, 5,400,000
// ms leaves a remainder against an hour but not against a minute, so it shows as 90 Minuten.
void TRunOptionsDialog::ShowDuration(QSpinBox* number, QComboBox* unit, const std::vector<TUnit>& units,
                                     std::int64_t ms) {
    // Cleared on every call, so that a "Sekunden" entry added for an earlier value does not
    // linger. A bound of 90,000 ms leaves 30,000 against the minute that heads its list, so it
    // gets that entry and shows as 90 Sekunden.
    unit->clear();
    // The notation counts whole seconds; the list's units may not reach down to them.
    if (ms % units.front().ms != 0) unit->addItem(QStringLiteral("Sekunden"), QVariant::fromValue(kSecond));
    for (const TUnit& u : units) unit->addItem(QString::fromUtf8(u.name), QVariant::fromValue(u.ms));
    for (int i = unit->count() - 1; i >= 0; --i) {
        const std::int64_t each = unit->itemData(i).toLongLong();
        if (ms % each == 0) {
            unit->setCurrentIndex(i);
            // Compared in 64 bits and capped before the cast, so a count beyond the int range
            // shows the spin box's maximum and not a wrapped number.
            number->setValue(static_cast<int>(std::min<std::int64_t>(ms / each, number->maximum())));
            return;
        }
    }
}

std::int64_t TRunOptionsDialog::Duration(const QSpinBox* number, const QComboBox* unit) {
    // The unit is a 64-bit value, which widens the number before the multiplication: 30 days are
    // 2,592,000,000 ms, more than a 32-bit int holds.
    return number->value() * unit->currentData().toLongLong();
}

void TRunOptionsDialog::SetOptions(const tarvimo::TRunOptions& options) {
    static const std::vector<TUnit> kBoundUnits = {{"Minuten", kMinute}, {"Stunden", kHour}, {"Tage", kDay}};
    static const std::vector<TUnit> kRunUnits = {
        {"Sekunden", kSecond}, {"Minuten", kMinute}, {"Stunden", kHour}};
    CatchUpBox->setChecked(options.catchUp);
    // An option that is off still gets its default number, ready for when its box is ticked: 2
    // Tage here, 30 Minuten for the limit, 3 retries 5 Minuten apart.
    CatchUpWithinBox->setChecked(options.catchUpWithinMs > 0);
    ShowDuration(CatchUpWithinEdit, CatchUpWithinUnit, kBoundUnits,
                 options.catchUpWithinMs > 0 ? options.catchUpWithinMs : kCatchUpWithinDefault);
    SingleBox->setChecked(options.single);
    LimitBox->setChecked(options.timeLimitMs > 0);
    ShowDuration(LimitEdit, LimitUnit, kRunUnits,
                 options.timeLimitMs > 0 ? options.timeLimitMs : kLimitDefault);
    RetryBox->setChecked(options.retries > 0);
    RetryCountEdit->setValue(options.retries > 0 ? options.retries : kRetriesDefault);
    ShowDuration(
        RetryIntervalEdit, RetryIntervalUnit, kRunUnits,
        options.retries > 0 && options.retryIntervalMs > 0 ? options.retryIntervalMs : kRetryIntervalDefault);

    unknown_ = options.unknown;
    QStringList items;
    for (const std::string& item : unknown_)
        items << QStringLiteral("\u00bb%1\u00ab").arg(TScheduleModel::BytesToText(item));
    const QString line =
        QStringLiteral("Nicht erkannt, bleibt erhalten: %1").arg(items.join(QStringLiteral(", ")));
    // The label has a fixed width, so a long list is cut with an ellipsis there and can be read in
    // full in the tooltip.
    UnknownLabel->setText(
        UnknownLabel->fontMetrics().elidedText(line, Qt::ElideRight, UnknownLabel->width()));
    UnknownLabel->setToolTip(line);
    UnknownLabel->setVisible(!unknown_.empty());
    // Called outright because setChecked emits toggled only when the state changes. On the first
    // fill with nothing ticked no signal comes, and the fields would stay enabled.
    FollowBoxes();
}

// Numbers behind an unticked box are left at the defaults of TRunOptions, so a greyed value does
// not reach the cell.
tarvimo::TRunOptions TRunOptionsDialog::Options() const {
    tarvimo::TRunOptions options;
    options.catchUp = CatchUpBox->isChecked();
    // CatchUpWithinBox keeps its tick while it is disabled, so its own state is not enough and
    // CatchUpBox has to be asked as well.
    if (options.catchUp && CatchUpWithinBox->isChecked())
        options.catchUpWithinMs = Duration(CatchUpWithinEdit, CatchUpWithinUnit);
    options.single = SingleBox->isChecked();
    if (LimitBox->isChecked()) options.timeLimitMs = Duration(LimitEdit, LimitUnit);
    if (RetryBox->isChecked()) {
        options.retries = RetryCountEdit->value();
        options.retryIntervalMs = Duration(RetryIntervalEdit, RetryIntervalUnit);
    }
    options.unknown = unknown_;
    return options;
}

// A number counts only while its box is ticked; the bound of making up only while making up is.
void TRunOptionsDialog::FollowBoxes() {
    const bool catchUp = CatchUpBox->isChecked();
    CatchUpWithinBox->setEnabled(catchUp);
    // The casts give the list one element type; the two controls have different classes, from
    // which none could be deduced.
    for (QWidget* field :
         {static_cast<QWidget*>(CatchUpWithinEdit), static_cast<QWidget*>(CatchUpWithinUnit)})
        field->setEnabled(catchUp && CatchUpWithinBox->isChecked());
    for (QWidget* field : {static_cast<QWidget*>(LimitEdit), static_cast<QWidget*>(LimitUnit)})
        field->setEnabled(LimitBox->isChecked());
    for (QWidget* field :
         {static_cast<QWidget*>(RetryCountEdit), static_cast<QWidget*>(RetryTimesLabel),
          static_cast<QWidget*>(RetryIntervalLabel), static_cast<QWidget*>(RetryIntervalEdit),
          static_cast<QWidget*>(RetryIntervalUnit)})
        field->setEnabled(RetryBox->isChecked());
}

std::optional<std::string> TRunOptionsDialog::EditOptions(std::string_view cell) {
    // Kept until after OK as the measure of whether the controls still mean what the cell said.
    const tarvimo::TRunOptions read = tarvimo::ParseRunOptions(cell);
    SetOptions(read);
    // Each opening starts on OK, as the cycle dialog does.
    OKBtn->setFocus();
    if (ShowModal() != mrOk) return std::nullopt;
    const tarvimo::TRunOptions chosen = Options();
    // The comparison is by meaning, not by wording: a limit changed from 1 Stunden to 60 Minuten
    // is still 3,600,000 ms, so the cell's own text goes back and TRowActions::EditRunOptions
    // writes nothing.
    if (chosen == read) return std::string(cell);
    return tarvimo::ComposeRunOptions(chosen);
}

/*
 * Shows the journal's launches in a table and the selected launch's output beneath it. Lines come
 * in through Follow: the watcher, the timer and showEvent call it, it reads through follower_ and
 * hands the lines to model_, which the table sees through filter_. A change of the current row, of
 * the shown data or of the row filter leads to ShowOutput, which fills the two panes. The timer
 * and the watches are dropped while the window is hidden; lines appended meanwhile are read at the
 * next show.
 */
#include "ui/HistoryDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "journal/JournalFollower.h"
#include "ui/HistoryModel.h"

namespace {

// Widths are taken from the newest lines only: measuring every line of a full journal
// would cost more than reading it.
constexpr int kRowsMeasured = 100;
// In pixels, and applied only at the first automatic sizing: the user may drag a column wider
// afterwards.
constexpr int kMaxColumnWidth = 320;

// The length is passed along so that a NUL byte in captured output does not end the text early.
QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QPlainTextEdit* OutputPane(const QString& name, QWidget* parent) {
    auto* pane = new QPlainTextEdit(parent);
    pane->setObjectName(name);
    pane->setReadOnly(true);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Must follow setReadOnly, which sets the interaction flags itself and would take keyboard
    // selection away again.
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pane->setPlaceholderText(QStringLiteral("Keine Ausgabe"));
    pane->setTabChangesFocus(true);
    QFont fixed = pane->font();
    fixed.setFamily(QStringLiteral("monospace"));
    // Where no font has the family name above, the hint makes Qt look for another typewriter face.
    fixed.setStyleHint(QFont::TypeWriter);
    pane->setFont(fixed);
    return pane;
}

// Adding the widget to the layout makes the new box its parent, whatever parent it was created
// with.
QWidget* Labelled(const QString& caption, QWidget* widget, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, box);
    label->setBuddy(widget);
    layout->addWidget(label);
    layout->addWidget(widget, 1);
    return box;
}

}  // namespace

// Only builds and connects the widgets; the journal is first read when the window is shown or
// Follow is called.
THistoryDialog::THistoryDialog(const std::string& journalPath, QWidget* parent)
    : QDialog(parent), follower_(std::make_unique<tarvimo::TJournalFollower>(journalPath)) {
    setObjectName(QStringLiteral("HistoryDialog"));
    // A window takes the desktop's font, not its parent's: this one shows its texts in the
    // main window's, as the grid it tells about does.
    if (parent) setFont(parent->font());
    setWindowTitle(QStringLiteral("Verlauf \u2013 Tarvimo"));
    setModal(false);
    setSizeGripEnabled(true);
    resize(880, 500);

    model_ = new THistoryModel(this);
    filter_ = new THistoryFilter(model_, this);

    // Has no text yet: ShowFor sets it, because the text names the row.
    rowOnly_ = new QCheckBox(this);
    rowOnly_->setObjectName(QStringLiteral("HistoryRowOnly"));
    failuresOnly_ = new QCheckBox(QStringLiteral("Nur &Fehlschl\u00e4ge"), this);
    failuresOnly_->setObjectName(QStringLiteral("HistoryFailuresOnly"));
    connect(rowOnly_, &QCheckBox::toggled, this, &THistoryDialog::ApplyRowFilter);
    connect(failuresOnly_, &QCheckBox::toggled, this, [this](bool on) { filter_->SetFailuresOnly(on); });
    auto* filters = new QHBoxLayout;
    filters->addWidget(rowOnly_);
    filters->addWidget(failuresOnly_);
    filters->addStretch(1);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("HistoryTable"));
    table_->setAccessibleName(QStringLiteral("Starts"));
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the output panes and the buttons; the arrows move in the table.
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // Fixed line heights keep scrolling through thousands of launches cheap.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The table already has the font set above, so a font 15 pixels high gives lines of 21.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setResizeContentsPrecision(kRowsMeasured);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This selection model came with setModel; a later setModel would bring another one without
    // this connection.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &THistoryDialog::ShowOutput);
    // The launch shown below may end while it is selected.
    connect(filter_, &QAbstractItemModel::dataChanged, this, &THistoryDialog::ShowOutput);

    stdout_ = OutputPane(QStringLiteral("HistoryStdout"), this);
    stderr_ = OutputPane(QStringLiteral("HistoryStderr"), this);
    auto* outputs = new QSplitter(Qt::Horizontal, this);
    outputs->addWidget(Labelled(QStringLiteral("Standardausgabe (Ende):"), stdout_, outputs));
    outputs->addWidget(Labelled(QStringLiteral("Fehlerausgabe (Ende):"), stderr_, outputs));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(outputs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("HistoryProblem"));
    problem_->setWordWrap(true);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problem_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Schlie\u00dfen"));
    // Close has the reject role, so its click arrives as rejected. Rejecting hides the dialog,
    // which leads to hideEvent.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &THistoryDialog::Follow);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &THistoryDialog::Follow);
    // A watch can be missed (a file system without notices, a watch limit reached).
    sizeCheck_ = new QTimer(this);
    sizeCheck_->setInterval(1000);
    connect(sizeCheck_, &QTimer::timeout, this, &THistoryDialog::Follow);
}

// Defined here because the header only declares TJournalFollower, and unique_ptr needs the
// complete type to delete it.
THistoryDialog::~THistoryDialog() = default;

void THistoryDialog::ShowFor(std::optional<THistoryRow> row, const QString& rowName, bool rowOnly) {
    row_ = std::move(row);
    rowOnly_->setEnabled(row_.has_value());
    rowOnly_->setText(row_ ? QStringLiteral("Nur &diese Zeile: %1").arg(rowName)
                           : QStringLiteral("Nur &diese Zeile"));
    {
        // Without the blocker, a changed tick would run ApplyRowFilter here and again below. The
        // call below is needed in any case, since row_ may be new while the tick stays as it was.
        // Without a row the box is never ticked, whatever rowOnly says.
        const QSignalBlocker quiet(rowOnly_);
        rowOnly_->setChecked(row_ && rowOnly);
    }
    ApplyRowFilter();
    show();
    raise();
    activateWindow();
    // Follow selects a launch only when new lines came in; this covers a window shown again, or
    // filtered differently, with nothing new in the journal.
    if (!table_->currentIndex().isValid() && filter_->rowCount() > 0)
        table_->setCurrentIndex(filter_->index(0, 0));
}

void THistoryDialog::ApplyRowFilter() {
    filter_->SetRow(rowOnly_->isChecked() ? row_ : std::nullopt);
    ShowOutput();
}

void THistoryDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Reads at once instead of leaving the table out of date until the first tick a second later.
    Follow();
    sizeCheck_->start();
}

void THistoryDialog::hideEvent(QHideEvent* event) {
    sizeCheck_->stop();
    // removePaths warns when it is given an empty list, hence the two checks.
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    QDialog::hideEvent(event);
}

// A rotation renames the watched file away, and a journal may not exist yet: the watch
// is put back on whatever has the name now, and on the folder that sees it appear.
void THistoryDialog::Watch() {
    // Follow is public and may run while the window is hidden; the watches that hideEvent removed
    // must stay off then.
    if (!isVisible()) return;
    const QString path = QString::fromStdString(follower_->Path());
    if (!watcher_->files().contains(path) && QFileInfo::exists(path)) watcher_->addPath(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!watcher_->directories().contains(folder)) watcher_->addPath(folder);
}

// An unchanged journal is skipped only when launches are already shown and no problem is reported.
// With an empty table or a standing problem each call reads again, so a journal that turns up or
// becomes readable later is still taken in.
void THistoryDialog::Follow() {
    // The size check and the watch often both see one change.
    if (model_->rowCount() > 0 && !follower_->Changed() && follower_->Problem().empty()) return;
    const std::vector<std::string> lines = follower_->ReadNew();
    // Done before the return for no lines, so that the message also appears or goes away when
    // nothing was appended.
    const QString problem = FromBytes(follower_->Problem());
    problem_->setText(QStringLiteral("Startprotokoll kann nicht gelesen werden: ") + problem);
    problem_->setVisible(!problem.isEmpty());
    Watch();
    if (lines.empty()) return;
    model_->AddLines(lines);
    // Happens once, with the first launches, so that widths the user sets later are kept. A column
    // measured at 500 pixels is cut to 320, one at 90 stays.
    if (!sized_ && model_->rowCount() > 0) {
        sized_ = true;
        table_->resizeColumnsToContents();
        for (int col = 0; col < THistoryModel::hcCount; ++col)
            table_->setColumnWidth(col, std::min(table_->columnWidth(col), kMaxColumnWidth));
    }
    // Only when nothing is selected: otherwise the selection stays with its launch while newer
    // ones are inserted above it.
    if (!table_->currentIndex().isValid() && filter_->rowCount() > 0)
        table_->setCurrentIndex(filter_->index(0, 0));
}

void THistoryDialog::ShowOutput() {
    const QModelIndex current = table_->currentIndex();
    // Nothing is current, for example when the filter leaves no launch; the panes must not keep
    // the output of the previous one.
    if (!current.isValid()) {
        stdout_->clear();
        stderr_->clear();
        return;
    }
    // The table counts the filtered rows, Launch the model's. With failures only, table row 0 may
    // be model row 5, so the index has to be mapped first.
    const tarvimo::TLaunchEvent& launch = model_->Launch(filter_->mapToSource(current).row());
    const QString out = FromBytes(launch.stdoutTail), err = FromBytes(launch.stderrTail);
    // Rewriting an unchanged pane would lose what the user has selected in it.
    if (stdout_->toPlainText() != out) stdout_->setPlainText(out);
    if (stderr_->toPlainText() != err) stderr_->setPlainText(err);
}

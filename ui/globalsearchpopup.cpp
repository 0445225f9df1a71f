/*
 * Shows search results in a list that drops down from a text field. showResults hands them to the
 * model, which flattens them into rows that refer back to the results by group and match number.
 * Choosing a row either emits entryActivated or switches between all groups and a single one. Keys
 * reach the popup through event filters on the field and the list, so typing can go on while the
 * list is open. Focus governs visibility: the popup opens by itself only while focus is in the
 * field or the popup, and hides when it leaves both.
 */
#include "ui/globalsearchpopup.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

constexpr int leastWidth = 460;
// Limits the height only; the rows beyond it are reached by scrolling.
constexpr int mostRowsShown = 18;
constexpr int boldWeight = 700;

enum class RowKind { Heading, Entry, ShowAll, Back, Nothing };

struct Row {
    RowKind kind;
    // Index into the results' groups, or -1 for Back and Nothing. activateRow passes it on to
    // showGroups, where -1 brings back all groups.
    int group;
    qsizetype match; // the group's match, for an entry row
};

// The kinds that can be selected, and the ones the arrow keys stop at; headings and the "No
// results" row are passed over.
bool isActivatable(RowKind kind)
{
    return kind == RowKind::Entry || kind == RowKind::ShowAll || kind == RowKind::Back;
}

} // namespace

// The rows of the list, made when results arrive or a group is opened; the names are read from
// the results' sections only when a row is painted.
class GlobalSearchModel : public QAbstractListModel {
public:
    GlobalSearchModel(GlobalSearchPopup::SectionTitle sectionTitle, QObject* parent)
        : QAbstractListModel(parent)
        , sectionTitle(std::move(sectionTitle))
    {
    }

    // Rows are indices into the results, so both are replaced together, before the view can ask
    // for a row again. New results also close a group that was open.
    void setResults(GlobalSearchResults newResults)
    {
        results = std::move(newResults);
        showGroups(-1);
    }

    // The whole of group `opened`, or the first rows of every group when it is negative.
    void showGroups(int opened)
    {
        // The reset makes the view drop its current row, so whoever wants one afterwards has to
        // choose it again, as activateRow does.
        beginResetModel();
        rows.clear();
        if (opened >= 0) {
            rows.push_back({ RowKind::Back, -1, -1 });
            // Asking for as many rows as there are matches leaves none over, so no ShowAll row is
            // added.
            appendGroup(opened, qsizetype(results.groups[opened].entries.size()));
        } else {
            for (int group = 0; group < results.groups.size(); ++group)
                appendGroup(group, GlobalSearchPopup::rowsPerGroup);
            if (rows.empty())
                rows.push_back({ RowKind::Nothing, -1, -1 });
        }
        endResetModel();
    }

    const Row& row(int index) const { return rows[std::size_t(index)]; }
    const GlobalSearchResults& shownResults() const { return results; }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows.size()); }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // Headings stay enabled so that they aren't painted greyed out, but can't be selected.
        return isActivatable(row(index.row()).kind) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Row& shown = row(index.row());
        if (role == Qt::DisplayRole)
            return text(shown);
        if (role == Qt::FontRole && shown.kind == RowKind::Heading) {
            QFont font = QApplication::font();
            font.setWeight(QFont::Weight(boldWeight));
            return font;
        }
        return {};
    }

private:
    // With 7 matches and a limit of 5 this adds a heading, 5 entries and a ShowAll row; with 5
    // matches the last row is left out.
    void appendGroup(int group, qsizetype shownMatches)
    {
        const qsizetype matches = qsizetype(results.groups[group].entries.size());
        rows.push_back({ RowKind::Heading, group, -1 });
        for (qsizetype match = 0; match < std::min(matches, shownMatches); ++match)
            rows.push_back({ RowKind::Entry, group, match });
        if (matches > shownMatches)
            rows.push_back({ RowKind::ShowAll, group, -1 });
    }

    QString text(const Row& shown) const
    {
        switch (shown.kind) {
        case RowKind::Heading: {
            // All three texts go into one arg() call, so a "%2" within a source's name is not
            // taken for a placeholder.
            const GlobalSearchGroup& group = results.groups[shown.group];
            //: A heading of the search over every source: %1 the source, %2 the tab, %3 how many entries match.
            return GlobalSearchPopup::tr("%1 · %2 (%3)")
                .arg(group.section->sourceName(), sectionTitle(group.section->sectionKey()),
                    QLocale().toString(qint64(group.entries.size())));
        }
        case RowKind::Entry: {
            const GlobalSearchGroup& group = results.groups[shown.group];
            // Two steps: the match number picks an entry number from the group, and that picks the
            // name in the section.
            return group.section->name(group.entries[std::size_t(shown.match)]);
        }
        case RowKind::ShowAll:
            return GlobalSearchPopup::tr("show all");
        case RowKind::Back:
            return GlobalSearchPopup::tr("< All results");
        case RowKind::Nothing:
            return GlobalSearchPopup::tr("No results");
        }
        return {};
    }

    GlobalSearchPopup::SectionTitle sectionTitle;
    GlobalSearchResults results;
    std::vector<Row> rows;
};

// Both `field` and `parent` must be given: each gets an event filter here, and place() measures
// against them.
GlobalSearchPopup::GlobalSearchPopup(QLineEdit* field, SectionTitle sectionTitle, QWidget* parent)
    : QFrame(parent)
    , field(field)
    , list(new QListView(this))
    , model(new GlobalSearchModel(std::move(sectionTitle), this))
{
    setObjectName(QStringLiteral("globalSearchPopup"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    // libVLC draws into the video widget's own native window: only another native window can stand
    // above it, and the list hangs over the player when the field sits above it.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    // By itself this would make the ancestors native too, which the attribute set before it
    // prevents.
    setAttribute(Qt::WA_NativeWindow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list->setModel(model);
    // Spares the view from measuring every row, and matches place(), which multiplies the height
    // of the first row.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(list);
    // A child that isn't hidden explicitly would appear together with its parent.
    hide();

    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    // Moving between field and list keeps the popup open, as both count as here. Having no focus
    // widget at all hides it.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible() && !userIsHere())
            hide();
    });
    field->installEventFilter(this);
    list->installEventFilter(this);
    parent->installEventFilter(this);
}

void GlobalSearchPopup::showResults(const GlobalSearchResults& results)
{
    // A search may finish after the text has changed; its results are dropped then. The query must
    // therefore be the field's exact text.
    if (results.query != field->text())
        return;
    if (results.query.isEmpty()) {
        hide();
        return;
    }
    // The model is filled even when focus is elsewhere, so that Down in the field can open the
    // current results later.
    model->setResults(results);
    if (userIsHere())
        open();
}

bool GlobalSearchPopup::userIsHere() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == field || isAncestorOf(focus));
}

void GlobalSearchPopup::open()
{
    place();
    raise();
    show();
}

// Below the field, its right edges lined up, inside the window.
void GlobalSearchPopup::place()
{
    const QWidget* area = parentWidget();
    const int rowHeight = model->rowCount({}) > 0 ? list->sizeHintForRow(0) : 0;
    const int shownRows = std::min(model->rowCount({}), mostRowsShown);
    // With 30 rows of 20 pixels and a frame width of 1 this is 18 * 20 + 2 + 4 = 366, but in a
    // window 500 high no more than 300.
    const int height = std::min(shownRows * rowHeight + 2 * frameWidth() + 4, area->height() * 3 / 5);
    const int width = std::min(std::max(field->width(), leastWidth), area->width());
    const QPoint bottomRight = field->mapTo(area, QPoint(field->width(), field->height()));
    // A list 460 wide under a field whose right edge is at 400 would start at -60; it is moved to
    // 0 and then reaches past the field on the right.
    setGeometry(std::max(0, bottomRight.x() - width), bottomRight.y(), width, height);
}

bool GlobalSearchPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if ((watched != field && watched != list) || !keyEvent)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isVisible()) {
        // Down opens a list that Escape closed.
        if (watched == field && event->type() == QEvent::KeyPress && key->key() == Qt::Key_Down
            && !field->text().isEmpty()) {
            // Shows the rows the model still holds and leaves focus in the field; the next Down
            // enters the list.
            open();
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }
    // The window's Escape (which leaves fullscreen) must not take the key from the list.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press next, and that
        // press closes the list.
        if (key->key() == Qt::Key_Escape)
            event->accept();
        return key->key() == Qt::Key_Escape;
    }
    // Enter on the number pad carries the keypad modifier, so it has to pass. Other combinations,
    // such as Shift+Down, keep their usual meaning.
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
        return QFrame::eventFilter(watched, event);
    return watched == field ? handleFieldKey(key->key()) : handleListKey(key->key());
}

bool GlobalSearchPopup::handleFieldKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        hide();
        return true;
    case Qt::Key_Down:
        // Clearing the current row makes moveCurrent start from the top. Focus moves only if there
        // is a row to land on, so with no results it stays in the field.
        list->setCurrentIndex(QModelIndex());
        if (moveCurrent(1))
            list->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter without a chosen row takes the first one that can be activated. If there is none,
        // the invalid index gives row -1, which activateRow ignores.
        if (!list->currentIndex().isValid())
            moveCurrent(1);
        activateRow(list->currentIndex().row());
        return true;
    default:
        return false;
    }
}

bool GlobalSearchPopup::handleListKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        hide();
        field->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Down:
        moveCurrent(1);
        return true;
    case Qt::Key_Up:
        // Nothing further up can be activated, so Up leaves the list for the field.
        if (!moveCurrent(-1))
            field->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activateRow(list->currentIndex().row());
        return true;
    default:
        return false;
    }
}

// Goes to the nearest activatable row in the direction of `step`: from row 2 of Heading, Entry,
// Entry, Heading, Entry, a step of 1 passes the heading and lands on 4. Without a current row it
// starts just outside the list. On false the current row is unchanged.
bool GlobalSearchPopup::moveCurrent(int step)
{
    const int start
        = list->currentIndex().isValid() ? list->currentIndex().row() : (step > 0 ? -1 : model->rowCount({}));
    for (int row = start + step; row >= 0 && row < model->rowCount({}); row += step) {
        if (isActivatable(model->row(row).kind)) {
            list->setCurrentIndex(model->index(row));
            return true;
        }
    }
    return false;
}

void GlobalSearchPopup::activateRow(int row)
{
    if (row < 0 || row >= model->rowCount({}))
        return;
    // A copy, because showGroups clears the rows that a reference would point into.
    const Row chosen = model->row(row);
    switch (chosen.kind) {
    case RowKind::Entry:
        hide();
        Q_EMIT entryActivated(model->shownResults().groups[chosen.group].entry(chosen.match));
        return;
    case RowKind::ShowAll:
    case RowKind::Back:
        model->showGroups(chosen.group);
        list->setFocus(Qt::OtherFocusReason);
        // The model reset dropped the current row. This picks Back when a group was opened, or the
        // first entry when all groups are shown again; place() then fits the height to the new
        // number of rows.
        moveCurrent(1);
        place();
        return;
    case RowKind::Heading:
    case RowKind::Nothing:
        return;
    }
}

#include "ui/mainwindow.h"

#include "core/netlog.h"

#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Above the pages of its tab, so that it stays in view on every one of them.
QLabel* addFailureLine(QStackedWidget* pages)
{
    QWidget* tabPage = pages->parentWidget();
    auto* line = new QLabel(tabPage);
    // The reason may be the server's own words: never rich text.
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setForegroundRole(QPalette::PlaceholderText);
    const int margin = line->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    line->setContentsMargins(margin, margin, margin, 0);
    line->hide();
    qobject_cast<QVBoxLayout*>(tabPage->layout())->insertWidget(0, line);
    return line;
}

} // namespace

void MainWindow::createSectionFailureLines()
{
    liveFailureLine = addFailureLine(liveStack);
    movieFailureLine = addFailureLine(movieStack);
    seriesFailureLine = addFailureLine(seriesStack);
}

// No box: the other tabs may well have loaded, and a refresh is all the user can do about it.
void MainWindow::showSectionFailure(QLabel* line, const QString& text)
{
    line->setText(text);
    line->show();
    if (netDebugEnabled())
        NetLogStream() << "[Xtream] section failed:" << maskSecret(text, activeSource.password);
}

void MainWindow::clearSectionFailure(QLabel* line)
{
    line->clear();
    line->hide();
}

void MainWindow::clearSectionFailures()
{
    for (QLabel* line : { liveFailureLine, movieFailureLine, seriesFailureLine })
        clearSectionFailure(line);
}

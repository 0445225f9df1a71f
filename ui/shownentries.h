#pragma once

#include "core/records.h"

#include <QList>

#include <memory>
#include <vector>

// What a catalog tab shows, row by row: positions into the section it was filtered from, so that a
// keystroke over a section of a million entries copies integers instead of records; or, for the
// library's lists, which hold entries the section no longer has, records of its own. Copies share
// one body, so the rows of the table or grid built from it may keep one each.
class ShownEntries {
public:
    ShownEntries();
    // The section is shared, not copied; it must not change while it is shown.
    ShownEntries(const QList<MediaItem>& section, std::vector<int> positions);
    explicit ShownEntries(QList<MediaItem> records);

    qsizetype size() const { return qsizetype(body->positions.size()) + body->records.size(); }
    bool isEmpty() const { return size() == 0; }
    const MediaItem& at(qsizetype row) const;
    QList<MediaItem> toList() const;

    class const_iterator {
    public:
        const_iterator(const ShownEntries* shown, qsizetype row)
            : shown(shown)
            , row(row)
        {
        }
        const MediaItem& operator*() const { return shown->at(row); }
        const_iterator& operator++()
        {
            ++row;
            return *this;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        const ShownEntries* shown;
        qsizetype row;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    struct Body {
        QList<MediaItem> section;
        std::vector<int> positions;
        QList<MediaItem> records;
    };
    std::shared_ptr<const Body> body;
};

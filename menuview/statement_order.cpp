#include "menuview/statement_order.h"

#include <array>

namespace menuview {

using contract::CB_COUNT;

namespace {

struct Referrer {
    DefinitionKind kind;  // the definition whose entry refers to the list
    int index;            // its index in its list
    int slot;             // which of its entries (see KeysEntry)
};

struct Planner {
    const MenuImage& image;                                          // whose definitions are planned
    StatementPlan plan;                                              // the result so far
    std::array<std::vector<PlannedStatement>, DK_COUNT> statements;  // by kind and index
    std::array<std::vector<bool>, DK_COUNT> keyed;                   // the statement owns a list
    std::array<std::size_t, DK_COUNT> nextToWrite{};                 // first statement of each kind not yet placed
};

std::vector<std::vector<Referrer>> findReferrers(const MenuImage& image) {
    std::vector<std::vector<Referrer>> referrers(image.keystrokes.size());
    auto add = [&](int keys, DefinitionKind kind, int index, int slot) {
        if (keys != noReference) referrers[static_cast<std::size_t>(keys)].push_back({kind, index, slot});
    };
    for (std::size_t i = 0; i < image.cursors.size(); ++i) {
        for (int direction = 0; direction < CB_COUNT; ++direction) {
            add(image.cursors[i].directions[direction], DK_CURSOR, static_cast<int>(i), direction);
        }
    }
    for (std::size_t i = 0; i < image.buttons.size(); ++i)
        add(image.buttons[i].actions.keys, DK_BUTTON, static_cast<int>(i), 0);
    for (std::size_t i = 0; i < image.menus.size(); ++i) {
        const MenuBlock& menu = image.menus[i];
        for (std::size_t item = 0; item < menu.items.size(); ++item) {
            add(menu.items[item].keys, DK_MENU, static_cast<int>(i), static_cast<int>(item));
        }
    }
    return referrers;
}

// Places the statements of `kind` up to and including `index`, then the ones
// after it that own no list: those can stand anywhere after their predecessor.
void placeUpTo(Planner& p, DefinitionKind kind, std::size_t index) {
    std::size_t& next = p.nextToWrite[kind];
    std::vector<PlannedStatement>& list = p.statements[kind];
    while (next <= index && next < list.size()) p.plan.statements.push_back(list[next++]);
    while (next < list.size() && !p.keyed[kind][next]) p.plan.statements.push_back(list[next++]);
}

// Places, for each kind before `kind`, the statements that own no list and
// are next in their kind: the source then keeps cursors, buttons and menus in
// that order wherever the lists allow.
void placeListlessBefore(Planner& p, DefinitionKind kind) {
    for (int earlier = 0; earlier < kind; ++earlier) {
        std::size_t& next = p.nextToWrite[earlier];
        std::vector<PlannedStatement>& list = p.statements[earlier];
        while (next < list.size() && !p.keyed[earlier][next]) p.plan.statements.push_back(list[next++]);
    }
}

void placeRest(Planner& p) {
    for (int kind = 0; kind < DK_COUNT; ++kind) {
        std::vector<PlannedStatement>& list = p.statements[kind];
        for (std::size_t& next = p.nextToWrite[kind]; next < list.size(); ++next)
            p.plan.statements.push_back(list[next]);
    }
}

}  // namespace

StatementPlan planStatements(const MenuImage& image) {
    Planner p{image, {}, {}, {}, {}};
    const std::size_t counts[DK_COUNT] = {image.cursors.size(), image.buttons.size(), image.menus.size()};
    for (int kind = 0; kind < DK_COUNT; ++kind) {
        for (std::size_t i = 0; i < counts[kind]; ++i) {
            p.statements[kind].push_back({static_cast<DefinitionKind>(kind), static_cast<int>(i), {}});
        }
        p.keyed[kind].assign(counts[kind], false);
    }

    // Walk the lists in image order. Each list in use belongs to its first
    // referrer; the lists before it that nothing uses go into the same entry
    // as earlier values. A statement's lists must come together, and
    // statements of one kind, and items of a menu, in their order.
    std::vector<std::vector<Referrer>> referrers = findReferrers(image);
    std::vector<int> unused;
    std::vector<const Referrer*> runs;  // the statement of each run of lists, in image order
    std::array<std::vector<int>, DK_COUNT> lastSlot;
    for (int kind = 0; kind < DK_COUNT; ++kind) lastSlot[kind].assign(counts[kind], -1);
    bool ordered = true;
    for (std::size_t k = 0; k < referrers.size(); ++k) {
        if (referrers[k].empty()) {
            unused.push_back(static_cast<int>(k));
            continue;
        }
        const Referrer& owner = referrers[k].front();
        if (runs.empty() || runs.back()->kind != owner.kind || runs.back()->index != owner.index) {
            if (p.keyed[owner.kind][static_cast<std::size_t>(owner.index)]) ordered = false;
            p.keyed[owner.kind][static_cast<std::size_t>(owner.index)] = true;
            runs.push_back(&owner);
        }
        int& last = lastSlot[owner.kind][static_cast<std::size_t>(owner.index)];
        if (owner.kind == DK_MENU && owner.slot < last) ordered = false;
        last = owner.slot;
        std::vector<KeysEntry>& texts = p.statements[owner.kind][static_cast<std::size_t>(owner.index)].keysTexts;
        for (int earlier : unused) texts.push_back({owner.slot, earlier});
        unused.clear();
        texts.push_back({owner.slot, static_cast<int>(k)});
    }
    if (!unused.empty()) {
        p.plan.exact = false;
        p.plan.notes.push_back(std::to_string(unused.size()) +
                               " keystroke list(s) after the last one in use refer to nothing and are left out");
    }
    std::array<int, DK_COUNT> lastIndex = {-1, -1, -1};
    for (const Referrer* run : runs) {
        if (run->index < lastIndex[run->kind]) ordered = false;
        lastIndex[run->kind] = run->index;
    }

    // A list that a second entry also uses is written again there: a source
    // cannot share one list between entries.
    for (std::size_t k = 0; k < referrers.size(); ++k) {
        for (std::size_t r = 1; r < referrers[k].size(); ++r) {
            const Referrer& other = referrers[k][r];
            p.statements[other.kind][static_cast<std::size_t>(other.index)].keysTexts.push_back(
                {other.slot, static_cast<int>(k)});
            p.plan.exact = false;
            p.plan.notes.push_back("keystroke list at offset " + std::to_string(image.keystrokes[k].offset) +
                                   " is used by more than one entry; each gets its own copy");
        }
    }

    if (!ordered) {
        // No source order rebuilds the lists: keep each kind in block order,
        // each entry with its own list only.
        p.plan.exact = false;
        p.plan.notes.push_back(
            "the keystroke lists lie in an order that no source gives; they are written in the order of their "
            "definitions");
        for (auto& list : p.statements) {
            for (PlannedStatement& statement : list) {
                std::vector<KeysEntry> kept;
                for (const KeysEntry& entry : statement.keysTexts) {
                    bool final = true;
                    for (const KeysEntry& later : statement.keysTexts) {
                        if (&later > &entry && later.slot == entry.slot) final = false;
                    }
                    if (final) kept.push_back(entry);
                }
                statement.keysTexts = kept;
            }
        }
        placeRest(p);
        return p.plan;
    }

    // Statements that own no list follow their predecessor of the same kind;
    // leading ones go just before the first of their kind that owns a list.
    for (const Referrer* run : runs) {
        placeListlessBefore(p, run->kind);
        placeUpTo(p, run->kind, static_cast<std::size_t>(run->index));
    }
    placeRest(p);
    return p.plan;
}

}  // namespace menuview

#include "menucomp/language/reach.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "menucomp/source/diagnostics.h"

namespace menucomp {

namespace {

constexpr int maxNamedMenus = 8;  // the warning names this many menus, then counts the rest

// Every label reached from the mouse statement: its buttons and cursor, and
// from each button and each item of a reached menu, the menu it opens and
// the definitions it switches to.
std::unordered_set<const LabelEntry*> reachedLabels(const Definitions& d) {
    // What each label names: the records hold their labels, not the other way.
    std::unordered_map<const LabelEntry*, const ButtonDef*> buttons;
    std::unordered_map<const LabelEntry*, const MenuDef*> menus;
    for (const ButtonDef* button = d.buttons.head; button != nullptr; button = button->next) {
        if (button->label != nullptr) buttons[button->label] = button;
    }
    for (const MenuDef* menu = d.menus.head; menu != nullptr; menu = menu->next) {
        if (menu->label != nullptr) menus[menu->label] = menu;
    }
    std::unordered_set<const LabelEntry*> reached;
    std::vector<const LabelEntry*> waiting;
    auto reach = [&](const LabelEntry* label) {
        if (label != nullptr && reached.insert(label).second) waiting.push_back(label);
    };
    for (const LabelEntry* root : {d.mouse->left, d.mouse->middle, d.mouse->right, d.mouse->cursor}) reach(root);
    while (!waiting.empty()) {
        const LabelEntry* label = waiting.back();
        waiting.pop_back();
        if (auto button = buttons.find(label); button != buttons.end()) {
            reach(button->second->menu);
            reach(button->second->cursor);
            reach(button->second->button);
        }
        if (auto menu = menus.find(label); menu != menus.end()) {
            for (const MenuItem* item = menu->second->items.head; item != nullptr; item = item->next) {
                reach(item->menu);
                reach(item->cursor);
                reach(item->button);
            }
        }
    }
    return reached;
}

}  // namespace

void warnUnreachableMenus(ParseState& c) {
    const Definitions& d = c.definitions;
    if (d.menus.head == nullptr) return;
    if (d.mouse == nullptr) {
        hostWarning(c,
                    "the source has menus but no mouse statement, so they can never open; "
                    "add one, such as: mouse (right (Open)) with Open: button (menu (Main))");
        return;
    }
    std::unordered_set<const LabelEntry*> reached = reachedLabels(d);
    std::string names;
    int unreached = 0;
    for (const MenuDef* menu = d.menus.head; menu != nullptr; menu = menu->next) {
        // A menu without a label was warned of by DOS already.
        if (menu->label == nullptr || reached.count(menu->label) != 0) continue;
        if (++unreached <= maxNamedMenus) names += std::string(unreached > 1 ? ", " : "") + menu->label->name;
    }
    if (unreached == 0) return;
    if (unreached > maxNamedMenus) names += " and " + std::to_string(unreached - maxNamedMenus) + " more";
    hostWarning(c, std::string(unreached == 1 ? "menu " : "menus ") + names +
                       " can never open: no mouse button leads to " + (unreached == 1 ? "it" : "them") +
                       " through the mouse statement, a button or a menu item");
}

}  // namespace menucomp

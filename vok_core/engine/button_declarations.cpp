// The button declarations of a parsed program, read off its tree for a host that draws the
// stage before the program runs; the host never walks the nodes itself.

#include <optional>

#include "model/node.h"
#include "vok.h"

namespace vok {
namespace {

template <typename T>
std::optional<T> optional_of(const Boxed<T>& field) {
    return field ? std::optional<T>(*field) : std::nullopt;
}

ButtonDeclaration declaration_of(const Node& node) {
    ButtonDeclaration declaration;
    declaration.name = node.name.value_or(std::string());
    declaration.text = optional_of(node.text);
    declaration.text_kind = optional_of(node.more().text_kind);
    declaration.image = optional_of(node.more().image);
    declaration.x = optional_of(node.more().x);
    declaration.y = optional_of(node.more().y);
    declaration.color = node.color();
    declaration.body = node.body;
    return declaration;
}

void push_reversed(std::vector<const Node*>& pending, const NodeList& nodes) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (*it) {
            pending.push_back(it->get());
        }
    }
}

}  // namespace

// Depth first without recursion, however deep the program nests.
std::vector<ButtonDeclaration> button_declarations(const NodeList& tree) {
    std::vector<ButtonDeclaration> found;
    std::vector<const Node*> pending;
    push_reversed(pending, tree);
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (node->type == NodeKind::BUTTON) {
            found.push_back(declaration_of(*node));
        }
        push_reversed(pending, node->more().else_body);
        push_reversed(pending, node->body);
    }
    return found;
}

}  // namespace vok

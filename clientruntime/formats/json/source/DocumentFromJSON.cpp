/*
 * Turns JSON into a Document along two routes. Bytes go through parseTree into a reader tree,
 * which detail::documentOf converts; an already parsed platform value is walked by the recursive
 * documentOf below. Both routes turn integers into doubles and refuse too deep nesting with the
 * same error.
 */
#include "clientruntime/json/DocumentFromJSON.h"

#include "ParseTree.h"

#include "clientruntime/BooleanDocument.h"
#include "clientruntime/DocumentError.h"
#include "clientruntime/DoubleDocument.h"
#include "clientruntime/ListDocument.h"
#include "clientruntime/NullDocument.h"
#include "clientruntime/StringDocument.h"
#include "clientruntime/StringMapDocument.h"

namespace clientruntime::json {

namespace {

Document documentOf(const platform::foundation::Value &value, std::size_t depth) {
    using Kind = platform::foundation::Value::Kind;
    switch (value.kind()) {
        case Kind::null:
            return NullDocument();
        case Kind::boolean:
            return BooleanDocument(*value.ifBool());
        case Kind::integer:
            // Exact up to 2^53; beyond it 9007199254740993 becomes 9007199254740992.
            return DoubleDocument(static_cast<double>(*value.ifInteger()));
        case Kind::real:
            return DoubleDocument(*value.ifReal());
        case Kind::string:
            return StringDocument(*value.ifString());
        case Kind::array:
        case Kind::object:
            break;
    }
    // Scalars have returned above, so only containers count. The outermost has depth 0, so
    // kMaxNestingDepth of them may nest, as many as TreeBuilder allows; the check also bounds the
    // recursion.
    if (depth >= Reader::kMaxNestingDepth) {
        throw DocumentError::invalidJSONData();
    }
    if (const auto *array = value.ifArray()) {
        std::vector<Document> elements;
        elements.reserve(array->size());
        for (const auto &element : *array) {
            elements.push_back(documentOf(element, depth + 1));
        }
        return ListDocument(std::move(elements));
    }
    std::map<std::string, Document> members;
    for (const auto &[key, member] : *value.ifObject()) {
        members.insert_or_assign(key, documentOf(member, depth + 1));
    }
    return StringMapDocument(std::move(members));
}

} // namespace

Document makeDocument(const Data &data) {
    detail::ParsedTree tree = detail::parseTree(data);
    // Malformed and too deep text are not told apart here.
    if (tree.outcome != detail::ParsedTree::Outcome::parsed) {
        throw DocumentError::invalidJSONData();
    }
    return detail::documentOf(*tree.root);
}

Document makeDocument(const platform::foundation::Value &value) {
    return documentOf(value, 0);
}

} // namespace clientruntime::json

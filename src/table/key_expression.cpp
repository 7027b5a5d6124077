/*
 * Turns index key expression text into a callable that computes a record's key, and turns key
 * values into the bytes the index orders by. compile_key runs the recursive-descent Parser over
 * the text against the table's Structure, giving a tree of Nodes that it checks once at compile
 * time. The returned function walks that tree with eval on each call, reading fields of the
 * table's current record. key_bytes is applied to each computed value afterwards, using the width
 * and decimals that compile_key takes from a bare numeric field.
 */
#include "table/key_expression.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

namespace qaro {

std::string key_bytes(const Value& v, int width, int decimals) {
    switch (v.type()) {
    case ValueType::Text: return v.text();
    case ValueType::Date: return v.date().dtos();
    case ValueType::Logical: return v.logical() ? "T" : "F";
    // Digits come from the magnitude, so no minus sign appears; sign is carried only by remapping
    // digits. Positive digits stay '0'..'9', while a negative digit 0 becomes ',' and 9 becomes
    // ',' - 9, all below '0'. So every negative sorts before every positive, and a larger
    // magnitude gets smaller bytes, as the order of negatives needs.
    case ValueType::Number: {
        double n = v.number();
        bool neg = n < 0;
        std::string s = str_number(std::fabs(n), width, decimals);
        for (auto& c : s) {
            // Blanks are turned into '0' first, so a padding blank of a negative number is then
            // remapped like a real zero digit.
            if (c == ' ') c = '0';
            if (neg && c >= '0' && c <= '9') c = static_cast<char>(',' - (c - '0'));
        }
        return s;
    }
    // Nil, arrays and any other type yield an empty key.
    default: return std::string();
    }
}

namespace {

struct Node;
using NodePtr = std::shared_ptr<Node>;
// One parse-tree node. Only the members its kind uses are set: field (0-based position) for Field,
// text for Text, number for Number, name and args for Call, and exactly two args for Plus.
struct Node {
    enum Kind { Field, Text, Number, Call, Plus } kind = Text;
    int field = 0;
    std::string text;
    double number = 0;
    std::string name;
    std::vector<NodePtr> args;
};

class Parser {
public:
    Parser(std::string_view t, const Structure& s) : t_(t), s_(s) {}
    // Parses the whole text; leftover text after a complete expression is an error. The message is
    // the first failure recorded, or else the 1-based position where parsing stopped.
    NodePtr parse(std::string& error) {
        auto n = expr();
        skip();
        if (!n || i_ != t_.size()) {
            error = err_.empty() ? "unexpected text at position " + std::to_string(i_ + 1) : err_;
            return nullptr;
        }
        return n;
    }

private:
    void skip() {
        while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
    }
    bool eat(char c) {
        skip();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // '+' is the only operator and folds left, so A+B+C becomes Plus(Plus(A,B),C).
    NodePtr expr() {
        auto a = term();
        while (a && eat('+')) {
            auto b = term();
            if (!b) return nullptr;
            auto p = std::make_shared<Node>();
            p->kind = Node::Plus;
            p->args = {a, b};
            a = p;
        }
        return a;
    }
    // Reads a run of letters, digits and '_' and returns it upper-cased; returns an empty string
    // when none is present, which term treats as an unexpected character.
    std::string ident() {
        skip();
        std::size_t b = i_;
        while (i_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[i_])) || t_[i_] == '_')) ++i_;
        return upper(t_.substr(b, i_ - b));
    }
    NodePtr term() {
        skip();
        if (i_ >= t_.size()) return fail("the expression ends too early");
        char c = t_[i_];
        auto n = std::make_shared<Node>();
        // A text literal runs to the next matching quote of the same kind, with no escapes, so
        // "it's" is one literal.
        if (c == '"' || c == '\'') {
            auto e = t_.find(c, i_ + 1);
            if (e == std::string_view::npos) return fail("a text is not closed");
            n->kind = Node::Text;
            n->text = std::string(t_.substr(i_ + 1, e - i_ - 1));
            i_ = e + 1;
            return n;
        }
        // A number literal is digits and dots with no sign; std::stod reads it, so "12.5" gives
        // 12.5.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t b = i_;
            while (i_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[i_])) || t_[i_] == '.')) ++i_;
            n->kind = Node::Number;
            n->number = std::stod(std::string(t_.substr(b, i_ - b)));
            return n;
        }
        std::string id = ident();
        if (id.empty()) return fail("unexpected '" + std::string(1, c) + "'");
        skip();
        // For "ALIAS->FIELD" the alias itself is not checked; the name after the arrow replaces it
        // and is looked up as a field below.
        if (i_ + 1 < t_.size() && t_[i_] == '-' && t_[i_ + 1] == '>') {
            i_ += 2;
            id = ident();   // the alias names this table
        } else if (eat('(')) {
            n->kind = Node::Call;
            n->name = id;
            if (!eat(')')) {
                do {
                    auto a = expr();
                    if (!a) return nullptr;
                    n->args.push_back(a);
                } while (eat(','));
                if (!eat(')')) return fail("')' expected after the arguments of " + id);
            }
            static const char* known[] = {"UPPER", "DTOS", "STR", "LEFT", "SUBSTR", "RTRIM", "TRIM"};
            bool ok = false;
            for (auto k : known) ok = ok || id == k;
            // The name check runs after the arguments are parsed, and a call with no arguments is
            // refused, so eval can always read a[0].
            if (!ok || n->args.empty()) return fail("unsupported function " + id + "()");
            return n;
        }
        int pos = field_position(s_, id);
        // field_position is 1-based and gives 0 for an unknown name; the node stores the 0-based
        // index.
        if (pos == 0) return fail("no field " + id);
        n->kind = Node::Field;
        n->field = pos - 1;
        return n;
    }
    // Keeps only the first message, so the innermost failure survives while outer callers unwind
    // with nullptr.
    NodePtr fail(std::string e) {
        if (err_.empty()) err_ = std::move(e);
        return nullptr;
    }
    std::string_view t_;
    const Structure& s_;
    std::size_t i_ = 0;
    std::string err_;
};

// Evaluates a node against the table's current record.
Value eval(const Node& n, DbfTable& t) {
    switch (n.kind) {
    case Node::Field: return t.get(n.field);
    case Node::Text: return Value(n.text);
    case Node::Number: return Value(n.number);
    case Node::Plus: {
        Value a = eval(*n.args[0], t), b = eval(*n.args[1], t);
        // Two numbers add; any other pair is joined through text(), so a field plus a literal text
        // concatenates.
        if (a.is_number() && b.is_number()) return Value(a.number() + b.number());
        return Value(a.text() + b.text());
    }
    case Node::Call: {
        std::vector<Value> a;
        for (auto& x : n.args) a.push_back(eval(*x, t));
        // Reads optional argument i as a number, falling back to d when it is absent or not a
        // number.
        auto num = [&](std::size_t i, double d) { return i < a.size() && a[i].is_number() ? a[i].number() : d; };
        if (n.name == "UPPER") return Value(upper(a[0].text()));
        if (n.name == "DTOS") return Value(a[0].date().dtos());
        if (n.name == "RTRIM" || n.name == "TRIM") return Value(rtrim(a[0].text()));
        if (n.name == "STR")
            return Value(str_number(a[0].number(), static_cast<int>(num(1, 10)), static_cast<int>(num(2, 0))));
        const std::string& s = a[0].text();
        if (n.name == "LEFT") {
            // The count is clamped to 0..length, so LEFT("ABC", 5) gives "ABC" and a negative
            // count gives "".
            double k = std::max(0.0, num(1, 0));
            return Value(s.substr(0, static_cast<std::size_t>(std::min<double>(k, static_cast<double>(s.size())))));
        }
        // The start is 1-based; SUBSTR("ABCDE", 2, 3) gives from = 1 and returns "BCD". A start
        // below 1 counts as 1, a start past the end gives "", and a missing length takes the rest.
        if (n.name == "SUBSTR") {
            double st = num(1, 1);
            std::size_t from = st < 1 ? 0 : static_cast<std::size_t>(st - 1);
            if (from >= s.size()) return Value(std::string());
            double len = num(2, static_cast<double>(s.size()));
            return Value(s.substr(from, len < 0 ? 0 : static_cast<std::size_t>(len)));
        }
        return Value();
    }
    }
    return Value();
}

}  // namespace

CompiledKey compile_key(std::string_view text, const Structure& s) {
    CompiledKey k;
    Parser p(text, s);
    NodePtr root = p.parse(k.error);
    if (!root) return k;
    // Only a bare field passes its own width and decimals on; any other expression keeps the
    // defaults of CompiledKey.
    if (root->kind == Node::Field) {
        const FieldDef& f = s[static_cast<std::size_t>(root->field)];
        k.number_width = f.width;
        k.number_decimals = f.decimals;
    }
    // The lambda holds the shared_ptr, so the tree lives as long as any copy of fn.
    k.fn = [root](DbfTable& t) { return eval(*root, t); };
    return k;
}

}  // namespace qaro

#!/usr/bin/python3
"""Fails when one type name is defined twice in one program.

C++ lets two files define different classes of the same name at namespace scope without a
word from the compiler or the linker, and the program then runs the code of one type on the
other (the one-definition rule). This check reads every header and .cpp file of the tree and
lists each name, with its namespace, that more than one file defines: class, struct, union and
enum definitions and type aliases (using and typedef) at namespace scope, outside unnamed
namespaces. Names inside classes, functions and unnamed namespaces are not looked at: they are
qualified by their class or are private to their file.

The files that end up in one executable are checked together: the program's sources (every
folder but tests/ and bench/) form one set; each test, benchmark or tool file is checked with
that set and with the helper files (support/ and peer/ folders) of its test layer.

Usage: check_unique_types.py [source root]; exit status 1 and one line per name when any is
defined twice, 0 otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_DIRS = {".git", "build", "third_party"}

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\S")
TYPE_KEYWORDS = {"class", "struct", "union", "enum"}


def strip_code(text):
    """The text without comments, preprocessor lines, and with every literal as one quote."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive runs to the end of the line, continued lines included.
            while i < n and text[i] != "\n":
                i += 2 if text[i] == "\\" else 1
            continue
        line_start = c == "\n"
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            i = n if end < 0 else end + len(delimiter) + 2
            out.append(' " ')
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1  # a digit separator (1'000)
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(' " ')
        else:
            out.append(c)
            i += 1
    return "".join(out)


def skip_group(tokens, i, opening, closing):
    """The index after the group that opens at tokens[i]."""
    depth = 0
    while i < len(tokens):
        if tokens[i] == opening:
            depth += 1
        elif tokens[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_decorations(tokens, i):
    """Past attributes ([[...]], alignas(...), __attribute__((...))) starting at i."""
    while i < len(tokens):
        if tokens[i] == "[" and i + 1 < len(tokens) and tokens[i + 1] == "[":
            i = skip_group(tokens, i, "[", "]")
        elif tokens[i] in ("alignas", "__attribute__", "__declspec") and i + 1 < len(tokens) and tokens[i + 1] == "(":
            i = skip_group(tokens, i + 1, "(", ")")
        else:
            return i
    return i


def class_head(pending):
    """For the tokens before a '{': (keyword index, name or None, typedef) when they open a class,
    struct, union or enum body; None otherwise."""
    i = 0
    if pending[:1] == ["template"] and len(pending) > 1 and pending[1] == "<":
        i = skip_group(pending, 1, "<", ">")
    i = skip_decorations(pending, i)
    typedef = False
    if i < len(pending) and pending[i] == "typedef":
        typedef = True
        i += 1
    if i >= len(pending) or pending[i] not in TYPE_KEYWORDS:
        return None
    keyword = pending[i]
    i += 1
    if keyword == "enum" and i < len(pending) and pending[i] in ("class", "struct"):
        i += 1
    i = skip_decorations(pending, i)
    if i >= len(pending):
        return (keyword, None, typedef)
    name = pending[i]
    if not re.match(r"[A-Za-z_]\w*$", name):
        return (keyword, None, typedef) if name == ":" else None
    rest = pending[i + 1:]
    if rest[:1] == ["final"]:
        rest = rest[1:]
    if rest and rest[0] != ":":
        # A qualified name or a specialisation (A::B, X<int>): no new name here. Anything else is
        # not a class body (a function returning struct X, ...).
        return (keyword, "", typedef) if rest[0] in ("::", "<") else None
    return (keyword, name, typedef)


def alias_name(statement):
    """The name a using-alias or typedef statement at namespace scope defines, or None."""
    i = skip_decorations(statement, 0)
    if statement[i:i + 1] == ["template"]:
        i = skip_group(statement, i + 1, "<", ">")
    if statement[i:i + 1] == ["using"] and i + 2 < len(statement) and statement[i + 2] == "=":
        return statement[i + 1]
    if statement[i:i + 1] == ["typedef"]:
        words = statement[i + 1:]
        # A pointer to a function: typedef R (*Name)(args);
        for k in range(len(words) - 2):
            if words[k] == "(" and words[k + 1] in ("*", "&") and re.match(r"[A-Za-z_]\w*$", words[k + 2]):
                return words[k + 2]
        # Otherwise the last name before any array bounds.
        if "[" in words:
            words = words[:words.index("[")]
        names = [w for w in words if re.match(r"[A-Za-z_]\w*$", w)]
        return names[-1] if names else None
    return None


def defined_types(path):
    """The qualified type names the file defines at namespace scope, with their line numbers."""
    with open(path, encoding="cp1252", errors="replace") as f:
        text = strip_code(f.read())
    found = []
    # Scopes: ("namespace", name), ("unnamed",), ("extern",), ("class", typedef), ("block",).
    stack = []
    pending = []
    line_of = []
    line = 1
    tokens = []
    for m in re.finditer(r"[A-Za-z_]\w*|::|\n|\S", text):
        if m.group() == "\n":
            line += 1
            continue
        tokens.append(m.group())
        line_of.append(line)

    def at_namespace_scope():
        return all(s[0] in ("namespace", "group", "extern") for s in stack)

    def qualified(name):
        return "::".join([s[1] for s in stack if s[0] == "namespace"] + [name])

    pending_line = 0
    for k, tok in enumerate(tokens):
        if tok == "{":
            head = pending
            if head[:1] == ["inline"]:
                head = head[1:]
            if head[:1] == ["namespace"]:
                names = [t for t in head[1:] if t != "::"]
                if not names:
                    stack.append(("unnamed",))
                else:
                    for name in names:
                        stack.append(("namespace", name))
                    stack.append(("group", len(names)))
            elif head[:1] == ["extern"] and head[1:2] == ['"']:
                stack.append(("extern",))
            else:
                cls = class_head(pending)
                if cls is not None and at_namespace_scope() and cls[1]:
                    found.append((qualified(cls[1]), pending_line))
                if cls is not None:
                    stack.append(("class", cls[2] and not cls[1]))
                else:
                    stack.append(("block",))
            pending = []
        elif tok == "}":
            top = stack.pop() if stack else ("block",)
            if top[0] == "group":
                for _ in range(top[1]):
                    stack.pop()
            pending = ["typedef", "struct"] if top[0] == "class" and top[1] else []
            pending_line = line_of[k]
        elif tok == ";":
            if at_namespace_scope() and pending:
                name = alias_name(pending)
                if name:
                    found.append((qualified(name), pending_line))
            pending = []
        else:
            if not pending:
                pending_line = line_of[k]
            pending.append(tok)
    return found


def source_files(root):
    for base, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(base, name), root)


def test_layer(rel):
    """tests/<area>/<layer>/...: the folder whose support files form one library with the file."""
    parts = rel.split(os.sep)
    return os.sep.join(parts[:3]) if parts[0] == "tests" and len(parts) > 3 else None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    program, helpers, alone = {}, {}, {}
    for rel in source_files(root):
        types = defined_types(os.path.join(root, rel))
        parts = rel.split(os.sep)
        if parts[0] == "tests" and ("support" in parts or "peer" in parts):
            helpers[rel] = types
        elif parts[0] in ("tests", "bench") or (parts[0] == "tools" and rel.endswith(".cpp")):
            alone[rel] = types
        else:
            program[rel] = types

    def definers(files):
        names = {}
        for rel, types in files.items():
            for name, line in types:
                names.setdefault(name, {}).setdefault(rel, line)
        return names

    clashes = {}

    def report(names):
        for name, where in names.items():
            if len(where) > 1:
                clashes.setdefault(name, {}).update(where)

    common = definers(program)
    report(common)
    layers = {}
    for rel, types in helpers.items():
        layers.setdefault(test_layer(rel), {})[rel] = types
    for layer, files in layers.items():
        report(definers({**program, **files}))
    for rel, types in alone.items():
        report(definers({**program, **layers.get(test_layer(rel), {}), rel: types}))

    for name in sorted(clashes):
        places = ", ".join(f"{rel}:{line}" for rel, line in sorted(clashes[name].items()))
        print(f"type '{name}' is defined more than once: {places}")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())

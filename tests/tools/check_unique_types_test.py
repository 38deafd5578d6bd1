#!/usr/bin/python3
"""The type-name check over small trees: which pairs of files it reports and which it lets pass."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_unique_types.py")

# (what the case shows, files of the tree, names the check must report)
CASES = [
    ("two structs of one name in two layers",
     {"engine/a/A.h": "struct TKey { int x; };", "engine/b/B.h": "struct TKey {\n  long y;\n};"}, ["TKey"]),
    ("a class with inline members and another in a .cpp file",
     {"engine/a/Scope.h": "#pragma once\nclass TScope final : public TBase {\n public:\n  TScope() {}\n};",
      "engine/b/Use.cpp": "#include <x>\nclass TScope {\n  int n_;\n};\nvoid f() {}"}, ["TScope"]),
    ("an alias and a class of one name",
     {"platform/a/A.h": "namespace rtl {\nusing TBytes = std::vector<char>;\n}",
      "platform/b/B.h": "namespace rtl {\nclass TBytes {};\n}"}, ["rtl::TBytes"]),
    ("a typedef and an enum of one name",
     {"app/a/A.h": "typedef void (*TProc)(int);", "app/b/B.h": "enum class TProc : int { a, b };"}, ["TProc"]),
    ("a template and a class",
     {"engine/a/A.h": "template <typename T, int N = 2>\nstruct TCell { T v[N]; };",
      "engine/b/B.h": "struct [[nodiscard]] TCell { int v; };"}, ["TCell"]),
    ("a test file that defines a type the program has",
     {"engine/a/A.h": "struct TRow { int a; };",
      "tests/engine/a/Row_test.cpp": "struct TRow { int b; };\nTEST(A, B) {}"}, ["TRow"]),
    ("a test's type and a support helper of its layer",
     {"tests/engine/a/support/Helper.h": "namespace t {\nclass Fixture {};\n}",
      "tests/engine/a/x/X_test.cpp": "namespace t {\nclass Fixture { int n; };\n}"}, ["t::Fixture"]),
    ("forward declarations, uses and one definition",
     {"engine/a/A.h": "class TPage;\nstruct TInfo;\nstruct tm* Now();\nTPage* Get(struct TInfo& i);",
      "engine/b/B.h": "class TPage {\n  struct TInfo* info_;\n};"}, []),
    ("unnamed namespaces, function bodies and class members",
     {"engine/a/A.cpp": "namespace {\nstruct Guard { };\n}\nvoid f() {\n  struct Local {};\n}\n"
                        "class TOne {\n  struct Guard {};\n  using Local = int;\n};",
      "engine/b/B.cpp": "namespace {\nstruct Guard { int x; };\nusing Local = long;\n}\nclass TTwo {\n  enum Local { a };\n};"},
     []),
    ("one name in two namespaces",
     {"engine/a/A.h": "namespace one {\nstruct TSame {};\n}", "engine/b/B.h": "namespace two::inner {\nstruct TSame {};\n}"},
     []),
    ("specialisations of a template",
     {"engine/a/A.h": "template <typename T> struct THash;\ntemplate <> struct THash<int> { };\n"
                      "template <> struct std::hash<TKey> { };",
      "engine/b/B.h": "template <> struct THash<long> { };\nnamespace std {\ntemplate <> struct hash<TOther> {};\n}"}, []),
    ("names in comments, texts and directives",
     {"engine/a/A.h": "// struct TNote { };\n/* class TNote {}; */\nconst char* s = \"struct TNote { };\";\n"
                      "#define MAKE struct TNote { }\nconst char* r = R\"x(class TNote {})x\";",
      "engine/b/B.h": "struct TNote { };"}, []),
    ("two test files, each its own program",
     {"tests/engine/a/One_test.cpp": "struct Fixture { int a; };", "tests/engine/b/Two_test.cpp": "struct Fixture { long b; };"},
     []),
    ("a struct typedef and another of that name",
     {"platform/a/A.h": "typedef struct {\n  int x;\n} TPoint;", "platform/b/B.cpp": "struct TPoint { double x; };"},
     ["TPoint"]),
]


class CheckUniqueTypesTest(unittest.TestCase):
    def test_cases(self):
        for what, files, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for rel, text in files.items():
                    path = os.path.join(root, rel)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w", encoding="cp1252") as f:
                        f.write(text + "\n")
                run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
                reported = sorted(line.split("'")[1] for line in run.stdout.splitlines())
                self.assertEqual(reported, sorted(expected), run.stdout + run.stderr)
                self.assertEqual(run.returncode, 1 if expected else 0, run.stderr)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""What the project's texts share with each other, checked as they ship.

- No word of any text mixes Latin and Cyrillic letters, and a word in the
  other script than its text's (a name, a key, code: "Windows", "Enter",
  "ulaz.txt") is one that the English texts use as it stands, so that
  "Exploreru" in a Cyrillic page, or a Latin "po" there, is caught. The
  manual pages are checked as groff renders them, for Linux and as the
  Windows ZIP carries them; the page's words in each of its editions.
- The page's Latin edition is its Cyrillic one in Latin letters, as the
  page's script (run under Node, if there is one) and the build (CMake)
  derive it: each agrees with a table of cases where the letters are not
  one for one, and with this test's own derivation on every text.
- README.md quotes the page's Serbian words only as web/texts.js or the
  programs (through their Serbian Latin pages) have them.
- Every manual page carries the project's version, configured into its
  header by the build (MAN_DIR holds them as built), never written by hand;
  package/changelog's latest entry is of that version.

  tests/texts.py SOURCE_DIR MAN_DIR VERSION [GROFF [CMAKE [NODE]]]
"""
import json
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
from pathlib import Path

PROGRAMS = [p["name"] for p in json.loads(
    (Path(__file__).parent.parent / "programs.json").read_text(encoding="utf-8"))["programs"]]
EDITIONS = {"en": "", "sr-Latn": "sr@latin/", "sr-Cyrl": "sr/"}


def script(ch):
    """LATIN, CYRILLIC or another script's first word, of a letter."""
    return unicodedata.name(ch, "?").split()[0]


def words(text):
    """The runs of letters: a hyphen, a digit or a dot ends a word."""
    return re.findall(r"[^\W\d_]+", text)


def rendered(page, windows):
    result = subprocess.run(
        [GROFF, "-k", "-man", "-Tutf8", "-P-cbou", "-rLL=78n", "-rwindows=%d" % windows,
         str(page)], capture_output=True, check=True)
    return result.stdout.decode("utf-8")


# Serbian Cyrillic's letters in Latin, a capital Љ, Њ or Џ as a word's
# first letter; every other character stays.
SMALL = dict(zip("абвгдђежзијклљмнњопрстћуфхцчџш",
                 "a b v g d đ e ž z i j k l lj m n nj o p r s t ć u f h c č dž š".split()))
LATIN = str.maketrans({**SMALL, **{c.upper(): l.capitalize() for c, l in SMALL.items()}})

# Where the Latin is not one letter for one: each row's name, its Cyrillic
# and the Latin that it has to become.
CASES = [
    ("every_letter", "абвгдђежзијклљмнњопрстћуфхцчџш", "abvgdđežzijklljmnnjoprstćufhcčdžš"),
    ("every_capital", "АБВГДЂЕЖЗИЈКЛЉМНЊОПРСТЋУФХЦЧЏШ", "ABVGDĐEŽZIJKLLjMNNjOPRSTĆUFHCČDžŠ"),
    ("capital_digraph_begins_a_word", "Љиљана, Његош и Џакарта", "Ljiljana, Njegoš i Džakarta"),
    ("digraphs_inside_words", "кључ, коњ, оџак", "ključ, konj, odžak"),
    ("latin_inside_stays", "Ctrl-D у sw.js, digitmax и {name}",
     "Ctrl-D u sw.js, digitmax i {name}"),
    ("quotes_and_signs_stay", "„Крај уноса“; ⚠ 'х' (1.0.0)", "„Kraj unosa“; ⚠ 'h' (1.0.0)"),
    ("other_cyrillic_stays", "щ ы ё Ї", "щ ы ё Ї"),
]

# Every text NAMES (of web/texts.js SOURCE, with CASES added to its table)
# as the page says it in Latin, a {name} left as it stands.
NODE_SAYS = r"""
const vm = require('node:vm');
const {source, names} = JSON.parse(require('node:fs').readFileSync(0, 'utf8'));
const page = {location: {search: '?lang=sr-Latn'}, navigator: {languages: []}, URLSearchParams};
vm.runInNewContext(source, page);
const named = new Proxy({}, {get: (args, key) => '{' + String(key) + '}'});
process.stdout.write(JSON.stringify(names.map((name) => {
  const element = {};
  page.texts.put(element, name, named);
  return element.textContent;
})));
"""

# The lines of the file IN in Latin, into OUT, by the build's function.
CMAKE_LATIN = """
include([==[%s]==])
file(READ [==[%s]==] text)
latin(text "${text}")
file(WRITE [==[%s]==] "${text}")
"""


def page_latin(node, path, cyrillic):
    """CYRILLIC's texts in Latin, as web/texts.js (PATH) says them under NODE."""
    source = path.read_text(encoding="utf-8")
    rows = "".join("\n    case%d: [%s]," % (i, json.dumps(text, ensure_ascii=False))
                   for i, text in enumerate(cyrillic))
    source = source.replace("var table = {", "var table = {" + rows, 1)
    names = ["case%d" % i for i in range(len(cyrillic))]
    result = subprocess.run([node, "-e", NODE_SAYS], input=json.dumps({
        "source": source, "names": names}), capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


def build_latin(cmake, module, cyrillic):
    """CYRILLIC's texts in Latin, by the function in MODULE run by CMAKE."""
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        (folder / "in").write_text("\n".join(cyrillic), encoding="utf-8")
        (folder / "latin.cmake").write_text(CMAKE_LATIN % (module, folder / "in", folder / "out"),
                                            encoding="utf-8")
        subprocess.run([cmake, "-P", str(folder / "latin.cmake")], check=True)
        return (folder / "out").read_text(encoding="utf-8").split("\n")


def columns(path):
    """web/texts.js's table: each text's name and its strings, Cyrillic and English."""
    source = path.read_text(encoding="utf-8")
    table = source[source.index("var table = {"):source.index("\n  };") + 1]
    rows = {}
    for name, body in re.findall(r"\n    (\w+): \[(.*?)\],(?=\n)", table, re.S):
        strings = re.findall(r"'((?:[^'\\]|\\.)*)'", body)
        rows[name] = [s.replace("\\'", "'") for s in strings]
    return rows


def main():
    global GROFF
    source, man, version = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]
    GROFF = sys.argv[4] if len(sys.argv) > 4 else "groff"
    cmake = sys.argv[5] if len(sys.argv) > 5 else "cmake"
    node = sys.argv[6] if len(sys.argv) > 6 else shutil.which("node")
    faults = []

    # Each text by its name, its edition and its words.
    texts = []
    for edition, folder in EDITIONS.items():
        for program in PROGRAMS:
            page = man / (folder + program + ".1")
            for windows in (0, 1):
                texts.append(("man/%s (%s)" % (page.relative_to(man), "Windows" if windows else
                                           "Linux"), edition, rendered(page, windows)))
    rows = columns(source / "web" / "texts.js")
    for name, (cyrillic, english) in rows.items():
        for edition, text in (("sr-Latn", cyrillic.translate(LATIN)), ("sr-Cyrl", cyrillic),
                              ("en", english)):
            texts.append(("web/texts.js %s (%s)" % (name, edition), edition, text))
    readme = (source / "package" / "windows" / "README.txt").read_text(encoding="utf-8")
    english = readme.index("\nkonzola @PROJECT_VERSION@ for Windows")
    texts.append(("package/windows/README.txt (Serbian)", "sr-Latn", readme[:english]))
    texts.append(("package/windows/README.txt (English)", "en", readme[english:]))
    texts.append(("README.md", "en", (source / "README.md").read_text(encoding="utf-8")))

    # The words that the English texts use: names, keys and code among them.
    english_words = set()
    for name, edition, text in texts:
        if edition == "en":
            english_words.update(words(text))
    for name, edition, text in texts:
        own = "CYRILLIC" if edition == "sr-Cyrl" else "LATIN"
        # What a text quotes in „…“ is the quoted text's own, in its script.
        unquoted = set(words(re.sub(r"„[^“\n]*“", " ", text)))
        for word in sorted(set(words(text))):
            scripts = {script(ch) for ch in word} & {"LATIN", "CYRILLIC"}
            if len(scripts) > 1:
                faults.append("%s: \"%s\" mixes Latin and Cyrillic letters" % (name, word))
            elif edition != "en" and scripts and own not in scripts and word in unquoted and \
                    word not in english_words and not re.fullmatch("[A-F]{1,2}", word):
                faults.append("%s: \"%s\" is in the other script, and no name, key or code "
                              "of the English texts" % (name, word))

    # The page's Latin, as the page and the build derive it: the cases as
    # they have to be, and every text as this test derives it.
    cases = CASES + [("web/texts.js " + name, strings[0], strings[0].translate(LATIN))
                     for name, strings in rows.items()]
    cyrillic = [case[1] for case in cases]
    module = source / "cmake" / "latin.cmake"
    derived = [("tests/texts.py", [text.translate(LATIN) for text in cyrillic]),
               ("cmake/latin.cmake", build_latin(cmake, module, cyrillic))]
    if node:
        derived.append(("web/texts.js", page_latin(node, source / "web" / "texts.js", cyrillic)))
    else:
        print("texts: no node here, so the page's own Latin is not checked")
    for where, latin in derived:
        if len(latin) != len(cases):
            faults.append("%s: %d texts in Latin of %d" % (where, len(latin), len(cases)))
        for (name, text, expected), got in zip(cases, latin):
            if got != expected:
                faults.append("%s: %s: \"%s\" in Latin is \"%s\", not \"%s\"" % (
                    where, name, text, got, expected))

    # README.md's quotes of Serbian words: a text of the page, or a part of
    # one, with its {name}, {version} and {build} as they show, or what a
    # program writes.
    latin = [strings[0].translate(LATIN) for strings in rows.values()]
    serbian = set(w.lower() for text in latin for w in words(text))
    programs_say = " ".join(
        [re.sub(r"\s+", " ", rendered(man / "sr@latin" / (p + ".1"), w))
         for p in PROGRAMS for w in (0, 1)] +
        [script.read_text(encoding="utf-8") for script in sorted((source / "web").glob("*.js"))
         if script.name != "texts.js"])
    # Not what README.md shows as code: a command, the HTML of a frame.
    prose = re.sub(r"`[^`]*`", "", re.sub(r"(?m)^    .*$", "",
                                          (source / "README.md").read_text(encoding="utf-8")))
    for quote in re.findall(r'"([^"]+)"', prose):
        quote = re.sub(r"\s+", " ", quote)
        general = re.sub(r"\b(%s)\b" % "|".join(PROGRAMS), "{name}", quote)
        general = re.sub(r"\b[0-9]+\.[0-9]+\.[0-9]+\b", "{version}", general)
        general = re.sub(r"\b[0-9a-f]*[0-9][0-9a-f]*[a-f][0-9a-f]*\b", "{build}", general)
        # Serbian, as most of its words are the page's.
        said = [w.lower() for w in words(re.sub(r"\{\w+\}", " ", general))]
        if not said or sum(w in serbian for w in said) * 2 < len(said):
            continue
        if quote not in programs_say and not any(general in text for text in latin):
            faults.append("README.md quotes \"%s\", which no text of the page and no "
                          "program says" % quote)

    # The version, wherever a text carries it: each page as written names
    # the build's, and as built the project's.
    for edition, folder in EDITIONS.items():
        for program in PROGRAMS:
            for page, named in ((source / "man" / (folder + program + ".1"), "@PROJECT_VERSION@"),
                                (man / (folder + program + ".1"), version)):
                heading = re.search(r'^\.TH .*"konzola ([^"]*)"', page.read_text(encoding="utf-8"),
                                    re.M)
                if not heading or heading.group(1) != named:
                    faults.append("%s: .TH names %s, not konzola %s" % (
                        page, heading and heading.group(1), named))
    changelog = (source / "package" / "changelog").read_text(encoding="utf-8")
    if not changelog.startswith("konzola (%s)" % version):
        faults.append("package/changelog: the latest entry is not %s: %s" % (
            version, changelog.splitlines()[0]))

    for fault in faults:
        print("texts: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

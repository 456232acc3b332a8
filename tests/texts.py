#!/usr/bin/env python3
"""What the project's texts share with each other, checked as they ship.

- No word of any text mixes Latin and Cyrillic letters, and a word in the
  other script than its text's (a name, a key, code: "Windows", "Enter",
  "ulaz.txt") is one that the English texts use as it stands, so that
  "Exploreru" in a Cyrillic page, or a Latin "po" there, is caught. The
  manual pages are checked as groff renders them, for Linux and as the
  Windows ZIP carries them; the page's words in each of its editions.
- The page's Latin edition is its Cyrillic one in Latin letters, as the
  page's script derives it for the page and the build alike (run under
  Node by cmake/latin.mjs): it agrees with a table of cases where the
  letters are not one for one, and the checks below read its Latin.
- README.md quotes the page's Serbian words only as web/texts.js or the
  programs (through their Serbian Latin pages) have them.
- Each page's NAME says what programs.json says the program does, which
  the web page and the Debian package take from there: the Serbian in its
  words (in Latin as the page derives it), the English with its verb as
  man-pages(7) words it, "regroup" where the table says "regroups".
- Every manual page carries the project's version, configured into its
  header by the build (MAN_DIR holds them as built), never written by hand;
  package/changelog's latest entry is of that version.

  tests/texts.py SOURCE_DIR MAN_DIR VERSION [GROFF [NODE]]
"""
import json
import re
import subprocess
import sys
import unicodedata
from pathlib import Path

TABLE = json.loads((Path(__file__).parent.parent / "programs.json").read_text(
    encoding="utf-8"))["programs"]
PROGRAMS = [p["name"] for p in TABLE]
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

def latin(node, source, cyrillic):
    """The texts CYRILLIC in Latin, as the page says them: web/texts.js (in
    SOURCE) under NODE, by cmake/latin.mjs, as the build derives them."""
    result = subprocess.run([node, str(source / "cmake" / "latin.mjs"),
                             str(source / "web" / "texts.js")],
                            input=json.dumps(cyrillic), capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


def columns(path):
    """web/texts.js's table: each text's name and its strings, Cyrillic and
    English, with each program's row as the build writes it there."""
    source = path.read_text(encoding="utf-8")
    table = source[source.index("var table = {"):source.index("\n  };") + 1]
    rows = {}
    for name, body in re.findall(r"\n    (\w+): \[(.*?)\],(?=\n)", table, re.S):
        strings = re.findall(r"'((?:[^'\\]|\\.)*)'", body)
        rows[name] = [s.replace("\\'", "'") for s in strings]
    for program in TABLE:
        rows[program["name"]] = ["%s: %s" % (program["name"], program["description"][language])
                                 for language in ("sr", "en")]
    return rows


def main():
    global GROFF
    source, man, version = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]
    GROFF = sys.argv[4] if len(sys.argv) > 4 else "groff"
    node = sys.argv[5] if len(sys.argv) > 5 else "node"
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
    # The page's Latin, as the page and the build derive it: first the
    # cases, as they have to be.
    said = latin(node, source, [case[1] for case in CASES] +
                 [strings[0] for strings in rows.values()])
    for (name, text, expected), got in zip(CASES, said):
        if got != expected:
            faults.append("web/texts.js: %s: \"%s\" in Latin is \"%s\", not \"%s\"" % (
                name, text, got, expected))
    rows_latin = dict(zip(rows, said[len(CASES):]))
    for name, (cyrillic, english) in rows.items():
        for edition, text in (("sr-Latn", rows_latin[name]), ("sr-Cyrl", cyrillic),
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

    # README.md's quotes of Serbian words: a text of the page, or a part of
    # one, with its {name}, {version} and {build} as they show, or what a
    # program writes.
    page_latin = list(rows_latin.values())
    serbian = set(w.lower() for text in page_latin for w in words(text))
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
        if quote not in programs_say and not any(general in text for text in page_latin):
            faults.append("README.md quotes \"%s\", which no text of the page and no "
                          "program says" % quote)

    # What each program does, as its pages' NAME lines say it: the line's
    # words after the name, each page against the table.
    descriptions = [program["description"]["sr"] for program in TABLE]
    for program, latin_said in zip(TABLE, latin(node, source, descriptions)):
        name, english = program["name"], program["description"]["en"].split(" ", 1)
        for folder, said in (("sr/", descriptions[TABLE.index(program)]),
                             ("sr@latin/", latin_said), ("", None)):
            page = source / "man" / (folder + name + ".1")
            line = re.search(r"^\.SH \S+\n%s \\- (.*)$" % name, page.read_text(encoding="utf-8"),
                             re.M)
            line = line and line.group(1)
            # In English the page's verb is the table's without its -s, or none.
            if said is None and line not in (english[0][:-1] + " " + english[1], english[1]):
                faults.append("%s: NAME says \"%s\", not what programs.json says, \"%s\"" % (
                    page, line, " ".join(english)))
            elif said is not None and line != said:
                faults.append("%s: NAME says \"%s\", not what programs.json says, \"%s\"" % (
                    page, line, said))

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

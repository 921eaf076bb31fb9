#!/usr/bin/env python3
"""Writes realistic Markdown documents of about 100 KB, 1 MB, 10 MB and 50 MB for the render benchmark,
or with the argument "preview" documents of about 1 MB and 5 MB for the preview benchmark.

Each document is a sequence of varied sections: headings, paragraphs with emphasis, links and
inline code, bullet, ordered and task lists, tables, fenced code, display and inline math,
footnotes, highlights, superscripts, subscripts and review marks. The preview documents have the
same sections, except that their code is never a diagram, and a few valid diagrams spread evenly.
The output is deterministic.
"""
import os
import random
import sys

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris "
         "nisi aliquip ex ea commodo consequat duis aute irure reprehenderit voluptate velit esse cillum "
         "fugiat nulla pariatur excepteur sint occaecat cupidatat non proident sunt culpa qui officia "
         "deserunt mollit anim id est laborum café naïve 數據 résumé").split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def inline(rng):
    kind = rng.randrange(14)
    w = words(rng, rng.randint(1, 3))
    return [f"*{w}*", f"**{w}**", f"`{w}`", f"[{w}](docs/{rng.randint(1, 99)}.md)",
            f"[{w}](https://example.com/{rng.randint(1, 999)}?a=1&b=2)", f"${w.split()[0]}^2$",
            f"=={w}==", f"x^{rng.randint(2, 9)}^", f"H~{rng.randint(2, 9)}~O", f"~~{w}~~",
            f"{{++{w}++}}", f"{{--{w}--}}", f"{{~~{w}~>{words(rng, 2)}~~}}",
            f"{{=={w}==}}{{>>{words(rng, 4)}<<}}"][kind]


def paragraph(rng, notes):
    parts = []
    for _ in range(rng.randint(3, 8)):
        parts.append(words(rng, rng.randint(3, 10)))
        parts.append(inline(rng))
    if rng.random() < 0.15:
        notes.append(len(notes) + 1)
        parts.append(f"[^n{notes[-1]}]")
    text = " ".join(parts) + "."
    # Wrap like a hand-written file.
    out, line = [], ""
    for w in text.split(" "):
        if len(line) + len(w) > 78:
            out.append(line)
            line = w
        else:
            line = f"{line} {w}" if line else w
    out.append(line)
    return "\n".join(out) + "\n"


def diagram(index):
    return (f"```mermaid\nflowchart LR\n    A{index}[Source {index}] --> B{index}(Render)\n"
            f"    B{index} --> C{index}{{Math?}}\n    C{index} -- yes --> D{index}[KaTeX]\n"
            f"    C{index} -- no --> E{index}[Page]\n```\n\n")


def section(rng, index, notes, languages=("swift", "python", "js", "", "mermaid")):
    out = [f"{'#' * rng.randint(1, 4)} {words(rng, rng.randint(2, 6)).title()} {index}\n"]
    for _ in range(rng.randint(1, 3)):
        out.append(paragraph(rng, notes))
    kind = rng.randrange(7)
    if kind == 0:
        out.append("".join(f"- {words(rng, 5)} {inline(rng)}\n" for _ in range(rng.randint(2, 6))))
    elif kind == 1:
        out.append("".join(f"{i + 1}. {words(rng, 6)}\n" for i in range(rng.randint(2, 6))))
    elif kind == 2:
        out.append("".join(f"- [{rng.choice(' x')}] {words(rng, 4)}\n" for _ in range(rng.randint(2, 5))))
    elif kind == 3:
        cols = rng.randint(2, 5)
        rows = ["| " + " | ".join(words(rng, 1) for _ in range(cols)) + " |\n",
                "|" + "|".join(rng.choice([":--", "--:", ":-:", "---"]) for _ in range(cols)) + "|\n"]
        for _ in range(rng.randint(2, 8)):
            rows.append("| " + " | ".join(rng.choice([words(rng, 2), inline(rng), "^"]) for _ in range(cols)) + " |\n")
        out.append("".join(rows))
    elif kind == 4:
        lang = rng.choice(languages)
        body = "".join(f"    let {rng.choice(WORDS)} = {rng.randint(0, 999)} // {words(rng, 3)}\n"
                       for _ in range(rng.randint(3, 12)))
        out.append(f"```{lang}\nfunc f() {{\n{body}}}\n```\n")
    elif kind == 5:
        out.append(f"$$\n\\sum_{{i=0}}^{{n}} {rng.choice(WORDS)}_i = {rng.randint(1, 99)}\n$$\n")
    else:
        out.append("> " + words(rng, 12) + "\n> " + inline(rng) + "\n")
    return "\n".join(out) + "\n"


def document(size, seed, diagrams=0):
    rng = random.Random(seed)
    parts, notes, total, index = [f"---\ntitle: Benchmark {size}\n---\n\n"], [], 0, 0
    languages = ("swift", "python", "js", "", "mermaid") if diagrams == 0 else ("swift", "python", "js", "")
    drawn = 0
    while total < size:
        index += 1
        if drawn < diagrams and total >= (2 * drawn + 1) * size // (2 * diagrams):
            drawn += 1
            parts.append(diagram(drawn))
        s = section(rng, index, notes, languages)
        parts.append(s)
        total += len(s.encode("utf-8"))
        if len(notes) and rng.random() < 0.05:
            n = notes.pop(0)
            parts.append(f"[^n{n}]: {words(rng, 8)}\n\n")
    return "".join(parts)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    preview = len(sys.argv) > 2 and sys.argv[2] == "preview"
    os.makedirs(folder, exist_ok=True)
    if preview:
        for name, size in (("preview-1m.md", 1_000_000), ("preview-5m.md", 5_000_000)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(document(size, size, diagrams=5))
        return
    for name, size in (("doc-100k.md", 100_000), ("doc-1m.md", 1_000_000), ("doc-10m.md", 10_000_000),
                       ("doc-50m.md", 50_000_000)):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(document(size, size))


if __name__ == "__main__":
    main()

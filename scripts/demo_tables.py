#!/usr/bin/env python3
"""Side-by-side views for scripts/demo.sh, 80 columns wide, from `qarotool dbf --json` listings.

  demo_tables.py records BEFORE AFTER KEYS FIELD...  the same records before and after: KEYS is
                                                     FIELD[+FIELD...]; the n-th record of a key
                                                     before is shown beside its n-th one after;
                                                     FIELD may be NAME:LABEL; a "|" among the
                                                     fields starts those of the after side
  demo_tables.py structure BEFORE AFTER              the fields before and after
  demo_tables.py tree DIR SKIP                       the files under DIR, one line per directory,
                                                     without the top-level directory SKIP
A missing or unreadable listing is shown as such; nothing here changes a file.
"""
import json
import os
import sys

HALF = 38  # two halves and " | " make 79 columns


def load(path):
    """(header, records) of a JSON Lines listing; (None, []) when there is none."""
    try:
        with open(path, encoding='utf-8') as f:
            lines = [json.loads(l) for l in f if l.strip()]
    except (OSError, ValueError):
        return None, []
    if not lines:
        return None, []
    return lines[0], lines[1:]


def shown(v):
    if v is None:
        return '-'
    if isinstance(v, bool):
        return 'T' if v else 'F'
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v).strip()


def cut(text, width):
    return text if len(text) <= width else text[:max(width - 1, 0)] + '~'


def columns(fields, rows):
    """Widths for `fields` over `rows` (lists of texts) that fit into HALF."""
    widths = [max([len(f)] + [len(r[i]) for r in rows]) for i, f in enumerate(fields)]
    while sum(widths) + len(widths) - 1 > HALF:
        widest = widths.index(max(widths))
        widths[widest] -= 1
    return widths


def line(texts, widths):
    return ' '.join(cut(t, w).ljust(w) for t, w in zip(texts, widths)).ljust(HALF)[:HALF]


def side_by_side(left, right):
    for i in range(max(len(left), len(right))):
        l = left[i] if i < len(left) else ''
        r = right[i] if i < len(right) else ''
        print((l.ljust(HALF) + ' | ' + r).rstrip())


def records(before_path, after_path, keys, fields):
    bh, before = load(before_path)
    ah, after = load(after_path)
    if bh is None or ah is None:
        print('  (no listing %s)' % (before_path if bh is None else after_path))
        return
    left_fields = fields[:fields.index('|')] if '|' in fields else fields
    right_fields = fields[fields.index('|') + 1:] if '|' in fields else fields
    key_fields = keys.split('+')

    def rows(recs, wanted):
        """Live records as {(key, n): texts of `wanted`}, in file order."""
        out, seen = {}, {}
        for r in recs:
            if r.get('deleted'):
                continue
            k = tuple(shown(r['fields'].get(f)) for f in key_fields)
            seen[k] = seen.get(k, 0) + 1
            out[(k, seen[k])] = [shown(r['fields'].get(f.split(':')[0])) if f.split(':')[0] in r['fields'] else '-'
                                 for f in wanted]
        return out
    brows, arows = rows(before, left_fields), rows(after, right_fields)
    order = list(brows) + [k for k in arows if k not in brows]
    lnames = [f.split(':')[-1] for f in left_fields]
    rnames = [f.split(':')[-1] for f in right_fields]
    lw = columns(lnames, list(brows.values()))
    rw = columns(rnames, list(arows.values()))
    left = ['before (%d records)' % len(brows), line(lnames, lw), line(['-' * w for w in lw], lw)]
    right = ['after (%d records)' % len(arows), line(rnames, rw), line(['-' * w for w in rw], rw)]
    for k in order:
        left.append(line(brows[k], lw) if k in brows else '(not there)')
        right.append(line(arows[k], rw) if k in arows else '(gone)')
    side_by_side(left, right)


def structure(before_path, after_path):
    bh, _ = load(before_path)
    ah, _ = load(after_path)
    if bh is None or ah is None:
        print('  (no listing %s)' % (before_path if bh is None else after_path))
        return
    def text(f):
        return '%-10s %s %4d%s' % (f['name'], f['type'], f['width'], '.%d' % f['decimals'] if f['decimals'] else '')
    bnames = [f['name'] for f in bh['fields']]
    anames = [f['name'] for f in ah['fields']]
    bf = {f['name']: f for f in bh['fields']}
    af = {f['name']: f for f in ah['fields']}
    left, right = ['before: %d fields' % len(bnames)], ['after: %d fields' % len(anames)]
    for n in bnames + [n for n in anames if n not in bf]:
        b, a = bf.get(n), af.get(n)
        mark = '  ' if b and a and b == a else '* ' if b and a else '+ ' if a else '- '
        left.append('  ' + text(b) if b else '')
        right.append(mark + text(a) if a else '- (removed)')
    side_by_side(left, right)
    print('  (* changed, + added, - removed)')


def tree(root, skip):
    """One entry per directory: its path and number of files, then the files, wrapped."""
    for d, dirs, files in os.walk(root):
        if d == root:
            dirs[:] = [x for x in dirs if x.upper() != skip.upper()]
        dirs.sort()
        name = os.path.relpath(d, os.path.dirname(root)).replace('/', '\\') + '\\'
        text = '%-16s %3d ' % (name, len(files))
        indent = ' ' * len(text)
        for f in sorted(files, key=str.upper):
            if len(text) + 1 + len(f) > 79 and text.strip() != name.strip():
                print(text)
                text = indent
            text += ' ' + f
        print(text)


def main(argv):
    if len(argv) >= 5 and argv[1] == 'records':
        records(argv[2], argv[3], argv[4], argv[5:] or [argv[4]])
    elif len(argv) == 4 and argv[1] == 'structure':
        structure(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == 'tree':
        tree(argv[2].rstrip('/'), argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

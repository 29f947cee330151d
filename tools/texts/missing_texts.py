#!/usr/bin/env python3
"""Lists the entries of tools/texts/texts.tsv whose English text is still our own.

"own" entries have a text that was written for the key because no document of
the program gives one; they are the ones to review first. With --paired the
entries whose text was taken from the documents but assigned to the key by its
meaning are listed too.

Output: one line per entry, "key<TAB>source<TAB>text", in table order, then a
count on standard error.
"""

import sys

sys.dont_write_bytecode = True  # keep the tools folder free of caches
from make_texts_table import TableError, read_table  # noqa: E402


def main(argv):
    wanted = {"own"}
    if "--paired" in argv[1:]:
        wanted.add("paired")
    try:
        entries = read_table()
    except TableError as err:
        print("missing_texts: %s" % err, file=sys.stderr)
        return 2
    listed = [e for e in entries if e["source"] in wanted]
    for e in listed:
        print("%s\t%s\t%s" % (e["key"], e["source"], e["text"]))
    print("%d of %d entries" % (len(listed), len(entries)), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

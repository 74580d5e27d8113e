#!/usr/bin/env python3
"""Writes a schedule file of N data rows (default 100000) to standard output, the workload of
every speed figure. Deterministic (fixed seed), so figures of different days compare.

Usage: make-schedule.py [N] [--past] > Tarvimo.cfg

Rows are valid; about 5% are switched off; programs are /bin/true; next runs lie from 2030 on,
or from 2001 to 2020 with --past (every row then stale)."""
import random
import sys

DAYS = ["Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"]
UNITS = [("Minute", "Minuten"), ("Stunde", "Stunden"), ("Tag", "Tage"), ("Woche", "Wochen"), ("Monat", "Monate")]


def rows(count, past, rng):
    for i in range(1, count + 1):
        year = rng.randint(2001, 2020) if past else rng.randint(2030, 2040)
        when = "%02d.%02d.%04d %02d:%02d" % (rng.randint(1, 28), rng.randint(1, 12), year,
                                             rng.randint(0, 23), rng.randint(0, 59))
        count_word = rng.randint(1, 90)
        singular, plural = rng.choice(UNITS)
        days = [d for d in DAYS if rng.random() < 0.6] or ["Montag"]
        cycle = "%d %s %s" % (count_word, singular if count_word == 1 else plural, " ".join(days))
        marker = "#" if rng.random() < 0.05 else ""
        yield [marker, "Aufgabe %d für Büro" % i, "/bin/true", when, cycle, "-v --id=%d" % i]


def main():
    count = next((int(a) for a in sys.argv[1:] if a.isdigit()), 100000)
    past = "--past" in sys.argv
    out = sys.stdout.buffer
    out.write(b"\tBeschreibung\tProgramm\tAusf\xfchrung\tZyklus\tParameter\r\n")
    for row in rows(count, past, random.Random(20041214)):
        out.write("\t".join(row).encode("cp1252") + b"\r\n")


if __name__ == "__main__":
    main()

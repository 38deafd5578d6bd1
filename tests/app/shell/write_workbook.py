"""Writes one workbook for the pupil import's tests.

Usage: write_workbook.py FILE ROWS

ROWS is a JSON list of rows, each a list of cells for columns A onwards, written into the first
worksheet from row 1: a JSON string becomes a text cell, a number a number cell, null no cell.
A null row leaves that sheet row empty.
"""
import json
import sys

import xlwt

path, rows = sys.argv[1], json.loads(sys.argv[2])
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Alumnos")
for r, cells in enumerate(rows):
    for c, value in enumerate(cells or []):
        if value is not None:
            sheet.write(r, c, value)
book.add_sheet("Otra").write(0, 0, "APELLIDO1")
book.save(path)

"""Writes the workbook fixtures of the workbook reader's tests into the folder given."""
import datetime
import os
import sys

import xlwt

folder = sys.argv[1]

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Alumnos")
rows = [
    ["APELLIDO1", "APELLIDO2", "NOMBRE", "SEXO", "CURSO", "GRUPO", "CIE", "NORDEN"],
    ["García", "López", "María", "M", 6, "A", "CIE0001", 1],
    ["  Pérez ", "", "Juan", "h", "3", "b", "CIE0002", None],
    ["Ñúñez", "O'Brien", "Zoë", "H", 6.0, "A", 12345678, 3.5],
]
for r, values in enumerate(rows):
    for c, value in enumerate(values):
        if value is not None:
            sheet.write(r, c, value)
sheet.write(1, 9, "extra")  # column J widens the used range
sheet.write(2, 9, "\u0141ukasz")  # a letter Windows-1252 lacks
# Row 6 (row 5 stays empty): numbers and dates.
sheet.write(5, 0, 1e20)
sheet.write(5, 1, -7)
sheet.write(5, 2, 0.1)
sheet.write(5, 3, datetime.date(2016, 5, 20), xlwt.easyxf(num_format_str="DD/MM/YYYY"))
sheet.write(5, 4, datetime.datetime(2016, 5, 20, 9, 5, 0), xlwt.easyxf(num_format_str="DD/MM/YYYY HH:MM:SS"))
sheet.write(5, 5, datetime.time(9, 5, 30), xlwt.easyxf(num_format_str="HH:MM:SS"))
sheet.write(5, 6, 300002)
other = book.add_sheet("Otra")
other.write(0, 0, "not the first sheet")
other.write(20, 20, "far away")
book.save(os.path.join(folder, "pupils.xls"))

empty = xlwt.Workbook()
empty.add_sheet("Hoja1")
empty.save(os.path.join(folder, "empty-sheet.xls"))

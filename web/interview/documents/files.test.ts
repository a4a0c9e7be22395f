import { describe, expect, it } from 'vitest';
import { docKind, fileProblem, fileSize, matchingDocuments, MAX_FILE_BYTES } from './files';

describe('file rules', () => {
  it.each([
    ['cv.PDF', MAX_FILE_BYTES, null],
    ['cv.pdf', MAX_FILE_BYTES + 1, 'size'],
    ['notes.md', 10, null],
    ['photo.webp', 10, null],
    ['setup.exe', 10, 'type'],
    ['pdf', 10, 'type'],
  ])('%s of %i bytes', (name, size, problem) => expect(fileProblem({ name, size })).toBe(problem));

  it.each([
    ['application/pdf', 'x', 'pdf'],
    ['', 'Scan.PDF', 'pdf'],
    ['application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'x', 'word'],
    ['', 'cv.doc', 'word'],
    ['text/plain', 'x', 'text'],
    ['', 'notes.md', 'text'],
    ['image/png', 'x', 'image'],
    ['application/zip', 'a.zip', 'file'],
  ])('%s %s is %s', (mime, name, kind) => expect(docKind(mime, name)).toBe(kind));

  it.each([
    [0, 'KB', '1'],
    [300, 'KB', '1'],
    [200 * 1024, 'KB', '200'],
    [1024 * 1024, 'MB', '1'],
    [2.46 * 1024 * 1024, 'MB', '2.5'],
    [12.6 * 1024 * 1024, 'MB', '13'],
    [1024 ** 3, 'GB', '1'],
    [1.01 * 1024 ** 3, 'GB', '1.1'],
  ])('%i bytes is %s %s', (bytes, unit, value) => expect(fileSize(bytes)).toEqual({ unit, value }));
});

describe('matching requested documents', () => {
  const docs = [
    { id: '1', name: 'passport scan.pdf' },
    { id: '2', name: 'National_ID.png' },
    { id: '3', name: 'cv-2024.docx' },
    { id: '4', name: 'bank statements.pdf' },
  ];
  it.each([
    ['Passport or national ID', ['1', '2']],
    ['Copy of your CV', ['3']],
    ['Bank statement, payslips', ['4']],
    ['Your copy of the', []],
    ['Birth certificate', []],
  ])('%s', (requested, ids) => expect(matchingDocuments(requested, docs).map((d) => d.id)).toEqual(ids));
});

import { describe, expect, it } from 'vitest';
import { parseInterviewCode } from './code';

describe('interview code parser', () => {
  it.each([
    // addresses: code from the query, else from the path after /i/; token from t
    ['velmora://join?code=abcd2345&t=tok-1', 'ABCD-2345', 'tok-1'],
    ['VELMORA://join?code=ABCD-2345', 'ABCD-2345', null],
    ['https://velmora.example/i/WXYZ-6789?t=x%20y', 'WXYZ-6789', 'x y'],
    ['velmora://i/wxyz6789', 'WXYZ-6789', null],
    ['http://localhost:8751/i/ABCD-2345/extra', 'ABCD-2345', null],
    ['https://velmora.example/about', null, null],
    ['https://velmora.example/i/?t=only-token', null, 'only-token'],
    // free text: exactly eight letters and digits, or a code among other words
    ['  abcd-2345  ', 'ABCD-2345', null],
    ['My code is KM7Q-4D2P, see you then', 'KM7Q-4D2P', null],
    ['join with km7q4d2p please', 'KM7Q-4D2P', null],
    // O, I, 0 and 1 never appear in codes found in text, only in a bare eight
    ['OI01-ABCD', 'OI01-ABCD', null],
    ['code OI01-ABCD here', null, null],
    ['', null, null],
    ['ABC-2345', null, null],
    ['http://[bad', null, null],
  ])('%j gives code %j and token %j', (input, code, token) => {
    expect(parseInterviewCode(input)).toEqual({ code, token });
  });
});

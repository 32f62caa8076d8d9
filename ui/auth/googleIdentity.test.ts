import { describe, expect, it } from 'vitest';
import { googleButtonWidth } from './googleIdentity';

describe('googleButtonWidth', () => {
  it.each([
    [420, 360],
    [360, 360],
    [301.6, 301],
    [0.4, 1],
    [-20, 1],
    [Number.NaN, 360],
  ])('gives %s pixels of room a button %s wide', (available, width) => {
    expect(googleButtonWidth(available)).toBe(width);
  });
});

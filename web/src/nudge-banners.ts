// What each kind of banner says and offers. A text is made of plain parts and
// one emphasised part (the name or the time), so the page can set the latter
// in a heavier weight without parsing anything.
import { formatClock, type BannerKind, type NudgeShow } from './api';

export type Tone = 'amber' | 'lake' | 'lake-all';

export interface BannerLook {
  // Before, emphasised, after.
  text: [string, string, string];
  // The primary button's text; null when the kind leaves it as it was, hidden.
  primary: string | null;
  forTask: boolean;
  // 'lake' colours the border and dot; 'lake-all' the primary button too.
  tone: Tone;
  role: 'alertdialog' | 'status';
}

// The step to do now, else the task, else a word for it.
export function bannerName(payload: NudgeShow): string {
  return payload.step ?? payload.task ?? 'your task';
}

export function bannerLook(payload: NudgeShow): BannerLook {
  const kind: BannerKind = payload.banner.kind;
  switch (kind) {
    case 'drift':
      return {
        text: ['Still on ', bannerName(payload), '?'],
        primary: 'Back to it',
        forTask: true,
        tone: 'amber',
        role: 'alertdialog',
      };
    case 'break_start':
      return {
        text: ['Break until ', formatClock(payload.banner.until ?? 0), '. Blocks are paused.'],
        primary: null,
        forTask: false,
        tone: 'lake',
        role: 'status',
      };
    case 'break_end':
      return {
        text: ["Break's over. Back to ", bannerName(payload), '.'],
        primary: null,
        forTask: false,
        tone: 'lake',
        role: 'status',
      };
    case 'guide_nudge':
      return {
        text: ['This is a nudge. It shows up when you drift.', '', ''],
        primary: 'Got it',
        forTask: false,
        tone: 'amber',
        role: 'alertdialog',
      };
    case 'guide_break':
      return {
        text: ['This is a break. Focus time pauses.', '', ''],
        primary: 'Back to the task',
        forTask: false,
        tone: 'lake-all',
        role: 'alertdialog',
      };
  }
}

// The guide's banners move the guide on; every other primary answer is the
// way back from a drift.
export function primaryIsGuide(kind: BannerKind): boolean {
  return kind === 'guide_nudge' || kind === 'guide_break';
}

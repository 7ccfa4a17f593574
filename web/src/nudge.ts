// The nudge banner. Its window never takes the keyboard focus, so the page
// asks for none: everything is a click, and the user's program keeps typing.
import { commands, listen, type BannerKind, type NudgeShow } from './api';
import { bannerLook, primaryIsGuide } from './nudge-banners';
import './nudge.css';

const banner = document.getElementById('banner') as HTMLElement;
const question = document.getElementById('question') as HTMLElement;
const forTask = document.getElementById('for-task') as HTMLButtonElement;
const primary = document.getElementById('primary') as HTMLButtonElement;

// The kind of the last banner drawn; it decides what the primary button does.
let kind: BannerKind = 'drift';

function draw(payload: NudgeShow): void {
  kind = payload.banner.kind;
  const look = bannerLook(payload);
  const [before, emphasised, after] = look.text;
  const strong = document.createElement('strong');
  strong.textContent = emphasised;
  question.replaceChildren(before, ...(emphasised ? [strong] : []), after);
  if (look.primary !== null) primary.textContent = look.primary;
  primary.hidden = look.primary === null;
  forTask.hidden = !look.forTask;
  banner.dataset['tone'] = look.tone;
  banner.classList.toggle('bare', look.primary === null && !look.forTask);
  banner.setAttribute('role', look.role);
}

// Until the core shows a banner, the page holds the drift banner without a
// name, drawn by the same rules as every other (hidden until it is shown).
draw({ banner: { kind: 'drift' }, task: null, step: null });

// Hidden first, shown two frames later: the banner slides in on every show,
// also when it is already up.
listen<NudgeShow>('nudge:show', ({ payload }) => {
  draw(payload);
  banner.classList.remove('shown');
  requestAnimationFrame(() => requestAnimationFrame(() => banner.classList.add('shown')));
});
listen('nudge:hide', () => banner.classList.remove('shown'));

// What the answers do, hiding the banner included, is the core's; a failure
// leaves the banner up until the core takes it down.
const quietly = (call: Promise<unknown>) => void call.catch(() => undefined);
primary.addEventListener('click', () =>
  quietly(primaryIsGuide(kind) ? commands.guideAdvance() : commands.nudgeBack()),
);
forTask.addEventListener('click', () => quietly(commands.nudgeForTask()));

// Larger desktop text makes the page's text larger and nothing else (the
// shell zooms the text alone, and the window keeps its size): the question
// may then take a second line of the pill rather than lose its end early,
// as long as the pill holds two lines of it. At the text's own size, and at
// a size two lines of which the pill cannot hold, it keeps to one line.
const TEXT_PX = 14;
function followTextSize(): void {
  const larger = parseFloat(getComputedStyle(question).fontSize) > TEXT_PX + 0.5;
  banner.classList.add('larger-text');
  const twoLines = 2 * parseFloat(getComputedStyle(question).lineHeight) <= banner.clientHeight;
  banner.classList.toggle('larger-text', larger && twoLines);
}
followTextSize();
// The text size may change while the page lives; the question's box follows it.
new ResizeObserver(followTextSize).observe(question);

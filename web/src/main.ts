// The main page: one box that shows one view at a time. The views register
// with the frame as their modules load; then the page asks the core for its
// state.
import './main/onboarding';
import './main/setup/setup';
import './main/session';
import './main/confirm';
import './main/wrap';
import './main/progress';
import './main/settings/settings';
import { startPage } from './main/events';

startPage();

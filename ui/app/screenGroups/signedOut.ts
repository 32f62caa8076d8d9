// The signed-out screens, one file of the output: the sign-in screen and registration.
export { Register } from '../../auth/Register';
export { SignIn } from '../../auth/SignIn';
